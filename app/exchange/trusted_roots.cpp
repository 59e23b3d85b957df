/*
 * Loads an optional PEM bundle named by the environment; each failure goes to the callback and
 * yields an empty list, so the caller needs no error path.
 */
#include "exchange/trusted_roots.h"

#include <QFile>

namespace orvanta::app {

QList<QSslCertificate> loadExtraTrustedRoots(const EnvironmentLookup& environment,
                                             const std::function<void(const QString& problem)>& report) {
    const QString path = environment("ORVANTA_EXTRA_CA_FILE").trimmed();
    // A blank setting means no extra roots and is not reported.
    if (path.isEmpty()) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report(
            QStringLiteral("ORVANTA_EXTRA_CA_FILE \"%1\" cannot be read: %2").arg(path, file.errorString()));
        return {};
    }
    QList<QSslCertificate> roots = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    // Null entries go first, so that a list of nothing else counts as empty below.
    roots.removeIf([](const QSslCertificate& certificate) { return certificate.isNull(); });
    if (roots.isEmpty()) {
        report(QStringLiteral("ORVANTA_EXTRA_CA_FILE \"%1\" holds no PEM certificate").arg(path));
    }
    return roots;
}

}  // namespace orvanta::app
