/*
 * Settles which family name icons are drawn in: a font file at a path fixed at build time is read,
 * renamed in memory and registered with Qt. A failure on the way is logged and yields the system
 * family's name instead, so callers get a name to use either way.
 */
#include "controls/icon_font.h"

#include <QFile>
#include <QFontDatabase>
#include <QLoggingCategory>

#include "controls/font_family_name.h"

namespace orvanta::app {

namespace {

Q_LOGGING_CATEGORY(lcControls, "orvanta.controls")

const QString kSystemFamily = QStringLiteral("Material Icons");
const QString kOwnFamily = QStringLiteral("Orvanta Icons");

QString registerIconFont() {
    QFile file(QStringLiteral(ORVANTA_ICON_FONT_FILE));
    if (!file.open(QIODevice::ReadOnly)) {
        qCInfo(lcControls).noquote() << "the icon font" << file.fileName() << "cannot be read ("
                                     << file.errorString() << "): icons are drawn in" << kSystemFamily
                                     << "as the system has it";
        return kSystemFamily;
    }
    const std::optional<QByteArray> renamed = withFamilyName(file.readAll(), kOwnFamily);
    // A failed rename takes the id -1 that Qt also returns for a font it rejects; that id has no
    // families, so the one check below catches both.
    const int id = renamed ? QFontDatabase::addApplicationFontFromData(*renamed) : -1;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.contains(kOwnFamily)) {
        qCInfo(lcControls).noquote() << "the icon font" << file.fileName()
                                     << "is no TrueType font Qt takes: icons are drawn in" << kSystemFamily
                                     << "as the system has it";
        return kSystemFamily;
    }
    return kOwnFamily;
}

}  // namespace

QString iconFontFamily() {
    static const QString family = registerIconFont();
    return family;
}

}  // namespace orvanta::app
