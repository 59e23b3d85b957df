#pragma once

// Reads back a line written by escapeToOneLine(), for tests and fuzzers that
// check the line holds the text and nothing that breaks or reorders a line.
#include <QString>
#include <optional>

namespace orvanta::testing {

// The characters of the escaped line as written (escapes skipped), and what
// it reads back as; nothing when a backslash starts no escape or a
// character that breaks or reorders a line is left as it is.
struct ReadBack {
    QString literal;
    QString text;
};

inline std::optional<ReadBack> readBack(const QString& line) {
    ReadBack read;
    for (qsizetype at = 0; at < line.size(); ++at) {
        const char16_t c = line[at].unicode();
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || c == 0x202e) {
            return std::nullopt;
        }
        if (c != u'\\') {
            read.literal.append(QChar(c));
            read.text.append(QChar(c));
            continue;
        }
        if (++at >= line.size()) {
            return std::nullopt;
        }
        const char16_t kind = line[at].unicode();
        if (kind == u'\\' || kind == u'n' || kind == u'r' || kind == u't') {
            read.text.append(kind == u'n' ? u'\n' : kind == u'r' ? u'\r' : kind == u't' ? u'\t' : u'\\');
            continue;
        }
        const int digits = kind == u'x' ? 2 : kind == u'u' ? 4 : 0;
        if (digits == 0 || line.size() - at <= digits) {
            return std::nullopt;
        }
        bool ok = false;
        const uint code = line.mid(at + 1, digits).toUInt(&ok, 16);
        if (!ok || line.mid(at + 1, digits) != line.mid(at + 1, digits).toLower()) {
            return std::nullopt;
        }
        read.text.append(QChar(static_cast<char16_t>(code)));
        at += digits;
    }
    return read;
}

}  // namespace orvanta::testing
