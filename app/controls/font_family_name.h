#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace orvanta::app {

// The same TrueType or OpenType font (one font, not a collection) under the
// family name `family`: its naming table says `family` wherever it named
// the family, the full name or the PostScript name, and everything else of
// the font is kept byte for byte. The font's checksums are made right again.
// Nothing, rather than a font that a parser might misread, when `font` is
// not such a font, is cut short anywhere its tables say it goes on, or when
// `family` is empty or not printable ASCII (a PostScript name must be).
std::optional<QByteArray> withFamilyName(const QByteArray& font, const QString& family);

}  // namespace orvanta::app
