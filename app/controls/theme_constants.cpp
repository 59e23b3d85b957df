/*
 * Builds the fonts of the type scale once, in the constructor, and answers the theme's remaining
 * questions on demand from the font database, the icon font and the platform's style hints.
 */
#include "controls/theme_constants.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QStyleHints>

#include "controls/icon_font.h"

namespace orvanta::app {

QFont typeScaleFont(int pixelSize, int weight, qreal letterSpacing) {
    // Only what is set here is resolved: the family and everything else
    // follow whatever the font is given to, as with a font made in QML.
    QFont font;
    font.setPixelSize(pixelSize);
    // Normal weight and zero spacing are left unset rather than set to their defaults, because a
    // set attribute no longer follows the surrounding font. typeScaleFont(28) fixes only the size,
    // while typeScaleFont(16, QFont::Medium, 0.15) fixes size, weight and spacing.
    if (weight != QFont::Normal) {
        font.setWeight(static_cast<QFont::Weight>(weight));
    }
    if (letterSpacing != 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    return font;
}

ThemeConstants::ThemeConstants(QObject* parent)
    : QObject(parent),
      headlineMedium_(typeScaleFont(28)),
      headlineSmall_(typeScaleFont(24)),
      titleLarge_(typeScaleFont(22)),
      titleMedium_(typeScaleFont(16, QFont::Medium, 0.15)),
      bodyLarge_(typeScaleFont(16, QFont::Normal, 0.5)),
      bodyMedium_(typeScaleFont(14, QFont::Normal, 0.25)),
      bodySmall_(typeScaleFont(12, QFont::Normal, 0.4)),
      labelLarge_(typeScaleFont(14, QFont::Medium, 0.1)),
      labelSmall_(typeScaleFont(11, QFont::Medium, 0.5)),
      icons_(this) {}

QString ThemeConstants::monospaceFamily() const {
    // Looked up on the first call and kept for the process, which the property's CONSTANT promise
    // relies on.
    static const QString family = QFontDatabase::hasFamily(QStringLiteral("Consolas"))
                                      ? QStringLiteral("Consolas")
                                      : QStringLiteral("DejaVu Sans Mono");
    return family;
}

QString ThemeConstants::iconFamily() const {
    return iconFontFamily();
}

int ThemeConstants::cursorFlashTime() const {
    return QGuiApplication::styleHints()->cursorFlashTime();
}

}  // namespace orvanta::app
