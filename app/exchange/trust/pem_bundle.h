#pragma once

#include <QByteArray>
#include <vector>

namespace orvanta::app {

// The DER bytes of every "CERTIFICATE" block of a PEM text, in order; other
// blocks, text around them and a block whose base64 does not decode are left
// out.
std::vector<QByteArray> certificatesInPem(const QByteArray& pem);

}  // namespace orvanta::app
