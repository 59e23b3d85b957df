#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

namespace orvanta::app {

// The certificates of the Windows ROOT store, the authorities the system
// trusts (for this user: the machine's, the group policy's and the user's
// own), each as its DER bytes. Nothing when the store cannot be opened.
std::optional<QList<QByteArray>> windowsRootCertificates();

}  // namespace orvanta::app
