#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace orvanta::app {

// Decodes a whole body as UTF-8, refusing any byte sequence that is not
// well-formed (overlong forms, surrogates, code points past U+10FFFF and a
// sequence cut off at the end included). A leading byte-order mark is kept
// as U+FEFF: the text is given exactly as sent.
std::optional<QString> decodeStrictUtf8(QByteArrayView bytes);

}  // namespace orvanta::app
