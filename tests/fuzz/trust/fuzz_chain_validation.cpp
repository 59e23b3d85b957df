// Any certificates, from a server or a browser's report, judged for a host:
// the validation never crashes, ends in bounded time, and refuses with a
// reason for each problem. The input is a list of DER certificates, each
// after its length in two bytes (big-endian); the first is trusted as the
// authority, the rest are the chain, the server's certificate first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "exchange/trust/chain_validation.h"

namespace {

QList<QByteArray> certificatesIn(const uint8_t* data, size_t size) {
    QList<QByteArray> certificates;
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = (static_cast<size_t>(data[at]) << 8) | data[at + 1];
        at += 2;
        const size_t taken = std::min(length, size - at);
        certificates.append(
            QByteArray(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(taken)));
        at += taken;
    }
    return certificates;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QList<QByteArray> certificates = certificatesIn(data, size);
    if (certificates.isEmpty()) {
        return 0;
    }
    const auto anchors = orvanta::app::TrustAnchors::fromDer({certificates.takeFirst()});
    for (const QString& host : {QStringLiteral("centre.example.org"), QStringLiteral("bar.example.org"),
                                QStringLiteral("10.1.2.3")}) {
        const orvanta::app::ChainFindings findings =
            orvanta::app::validateChain(*anchors, host, certificates);
        for (const QString& problem : findings.problems) {
            if (problem.isEmpty() || problem.contains(QStringLiteral("Unknown error"))) {
                std::abort();
            }
        }
        if (certificates.isEmpty() && findings.validated()) {
            std::abort();
        }
    }
    return 0;
}
