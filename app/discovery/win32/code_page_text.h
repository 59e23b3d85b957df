#pragma once

#include <QByteArrayView>
#include <QString>

namespace orvanta::app {

// Decodes bytes written in the Windows code page `codePage` (1252, 850,
// 65001 and the like). Bytes that are not valid in it become what Windows
// makes of them (U+FFFD where it substitutes), never a failure. Throws
// std::runtime_error when Windows does not know the code page.
QString decodeFromCodePage(QByteArrayView bytes, unsigned codePage);

}  // namespace orvanta::app
