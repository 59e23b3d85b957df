/*
 * Builds a fallback icon from seven embedded square PNGs, 16 to 256 pixels, and lets the theme
 * lookup override it.
 */
#include "application_icon.h"

namespace orvanta::host {

QIcon ApplicationIcon(const QString& applicationId) {
    QIcon builtIn;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        builtIn.addFile(QStringLiteral(":/orvanta/icons/%1.png").arg(size), QSize(size, size));
    }
    return QIcon::fromTheme(applicationId, builtIn);
}

}  // namespace orvanta::host
