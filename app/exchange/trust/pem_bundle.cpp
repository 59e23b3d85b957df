/*
 * Scans a PEM text from marker to marker and decodes what lies between, resuming after each end
 * marker; an unterminated block ends the scan and keeps the certificates found before it.
 */
#include "exchange/trust/pem_bundle.h"

namespace orvanta::app {

std::vector<QByteArray> certificatesInPem(const QByteArray& pem) {
    static const QByteArray begin = QByteArrayLiteral("-----BEGIN CERTIFICATE-----");
    static const QByteArray end = QByteArrayLiteral("-----END CERTIFICATE-----");
    std::vector<QByteArray> certificates;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = pem.indexOf(begin, from);
        if (start < 0) {
            break;
        }
        const qsizetype stop = pem.indexOf(end, start + begin.size());
        if (stop < 0) {
            break;
        }
        const QByteArray body = pem.mid(start + begin.size(), stop - start - begin.size());
        // Strict decoding rejects whitespace, so line breaks are first collapsed to spaces and
        // then removed; otherwise a normally wrapped block would be dropped.
        const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
            body.simplified().replace(' ', QByteArray()), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && !decoded.decoded.isEmpty()) {
            certificates.push_back(decoded.decoded);
        }
        from = stop + end.size();
    }
    return certificates;
}

}  // namespace orvanta::app
