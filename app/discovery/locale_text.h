#pragma once

#include <QByteArrayView>
#include <QString>
#include <string>

namespace orvanta::app {

// The character encoding that programs started from this process write in: the
// codeset of the locale named by LC_ALL / LC_CTYPE / LANG. Qt switches its own
// LC_CTYPE to UTF-8 at start-up, so the process's current locale cannot be
// asked; children still follow the environment.
std::string environmentCodeset();

// Decodes bytes written in `codeset` (an iconv name such as "UTF-8",
// "ISO-8859-15" or "CP850"). Bytes that are not valid in the codeset become
// U+FFFD rather than failing, like a code-page conversion would. Throws
// std::runtime_error when the codeset is unknown.
QString decodeFromCodeset(QByteArrayView bytes, const std::string& codeset);

}  // namespace orvanta::app
