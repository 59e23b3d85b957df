#include "exchange/transport/strict_utf8.h"

#include <QStringDecoder>

namespace orvanta::app {

namespace {

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Follows the table of well-formed byte sequences in the Unicode standard
// (chapter 3, "UTF-8"): the second byte's range depends on the first.
bool isWellFormedUtf8(QByteArrayView bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int trailing = 0;
        unsigned char secondLow = 0x80;
        unsigned char secondHigh = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trailing = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trailing = 2;
            if (lead == 0xE0) {
                secondLow = 0xA0;
            } else if (lead == 0xED) {
                secondHigh = 0x9F;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trailing = 3;
            if (lead == 0xF0) {
                secondLow = 0x90;
            } else if (lead == 0xF4) {
                secondHigh = 0x8F;
            }
        } else {
            return false;
        }
        if (size - i <= trailing) {
            return false;
        }
        const unsigned char second = data[i + 1];
        if (second < secondLow || second > secondHigh) {
            return false;
        }
        for (int k = 2; k <= trailing; ++k) {
            if (!isContinuation(data[i + k])) {
                return false;
            }
        }
        i += trailing + 1;
    }
    return true;
}

}  // namespace

std::optional<QString> decodeStrictUtf8(QByteArrayView bytes) {
    if (!isWellFormedUtf8(bytes)) {
        return std::nullopt;
    }
    // The decoder would drop a leading byte-order mark; a stateless decoder
    // that keeps it gives the text exactly as sent.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace orvanta::app
