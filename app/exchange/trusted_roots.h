#pragma once

#include <QList>
#include <QSslCertificate>
#include <functional>

#include "exchange/proxy_choice.h"

namespace orvanta::app {

// Roots that a managed deployment trusts on top of the system's, from the PEM
// bundle named by ORVANTA_EXTRA_CA_FILE. They are added to the system's
// roots, never in place of them. A file that cannot be read or holds no
// certificate is reported and adds nothing.
QList<QSslCertificate> loadExtraTrustedRoots(const EnvironmentLookup& environment,
                                             const std::function<void(const QString& problem)>& report);

}  // namespace orvanta::app
