/*
 * Finds a password in a body of text by matching it one character at a time, allowing a different
 * spelling for each character. Because one character can be spelled in several ways of different
 * lengths from the same place, the search carries a set of possible end positions from character
 * to character instead of a single one. The small readers at the top decode one escape each and
 * report where it ends; spellingEnds() combines them for one character, and passwordOccurrences()
 * runs that over the whole password from each candidate start.
 */
#include "login/answer/password_mask.h"

#include "login/answer/escaped_text.h"

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <array>
#include <optional>

namespace orvanta::app {
namespace {

using escaped_text::backslashRun;
using escaped_text::hexNumber;
using escaped_text::hexValue;

// A JSON \uXXXX escape at `at`, behind one backslash or the doubled ones of
// JSON inside JSON: the unit it stands for and where it ends.
std::optional<std::pair<char16_t, qsizetype>> jsonEscape(QStringView text, qsizetype at) {
    // With two backslashes before u0041, run is 2, the digits begin at offset 3 and the end is
    // offset 7; the unit is 0x41, the letter A. A pair outside the BMP needs two calls.
    const qsizetype run = backslashRun(text, at);
    if (run == 0 || at + run >= text.size() || text[at + run] != u'u') {
        return std::nullopt;
    }
    const int code = hexNumber(text, at + run + 1, 4);
    if (code < 0) {
        return std::nullopt;
    }
    return std::pair{static_cast<char16_t>(code), at + run + 5};
}

// An HTML numeric character reference (&#233; or &#xE9;, the semicolon
// optional as browsers read it): the code point and where it ends.
std::optional<std::pair<char32_t, qsizetype>> numericReference(QStringView text, qsizetype at) {
    if (text.size() - at < 3 || text[at] != u'&' || text[at + 1] != u'#') {
        return std::nullopt;
    }
    // The length check above guarantees that this position exists, so it can be read before the
    // loop tests its bounds.
    qsizetype position = at + 2;
    const bool hex = text[position] == u'x' || text[position] == u'X';
    position += hex ? 1 : 0;
    const qsizetype digitsFrom = position;
    char32_t code = 0;
    // Eight digits at most keep the value within 32 bits in either base. For &#xE9; the digits
    // give 14 * 16 + 9 = 233, and the end lies after the semicolon, at offset 6.
    while (position < text.size() && position - digitsFrom < 8) {
        const QChar c = text[position];
        const int digit = hex ? hexValue(c) : (c >= u'0' && c <= u'9' ? c.unicode() - u'0' : -1);
        if (digit < 0) {
            break;
        }
        code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        ++position;
    }
    if (position == digitsFrom) {
        return std::nullopt;
    }
    if (position < text.size() && text[position] == u';') {
        ++position;
    }
    return std::pair{code, position};
}

struct NamedReference {
    char32_t character;
    QStringView name;
};
constexpr std::array<NamedReference, 6> kNamedReferences{{{U'&', u"&amp;"},
                                                          {U'<', u"&lt;"},
                                                          {U'>', u"&gt;"},
                                                          {U'"', u"&quot;"},
                                                          {U'\'', u"&apos;"},
                                                          {U'\u00a0', u"&nbsp;"}}};

// The letter of a JSON or PHP escape for a control character.
std::optional<char16_t> controlEscapeLetter(char32_t c) {
    switch (c) {
        case U'\n':
            return u'n';
        case U'\r':
            return u'r';
        case U'\t':
            return u't';
        case U'\b':
            return u'b';
        case U'\f':
            return u'f';
        default:
            return std::nullopt;
    }
}

// Keeps the ends distinct. Several paths can reach the same position, for instance through a run
// of backslashes, and duplicates would multiply with each further character of the password.
void addEnd(std::vector<qsizetype>& ends, qsizetype end) {
    if (std::find(ends.begin(), ends.end(), end) == ends.end()) {
        ends.push_back(end);
    }
}

// One character of the password, in the forms every spelling starts from.
struct PasswordCharacter {
    char32_t code;
    QString plain;
    QByteArray utf8;
};

// Every end of a spelling of the character that begins at `at`.
void spellingEnds(QStringView text, qsizetype at, const PasswordCharacter& character,
                  std::vector<qsizetype>& ends) {
    // The previous character may have ended exactly at the end of the body, where reading text[at]
    // would be out of range.
    if (at >= text.size()) {
        return;
    }
    const char32_t c = character.code;
    const QString& plain = character.plain;
    // A plain match does not rule out the escapes below: for the character & the text "&amp;"
    // yields both end 1 and end 5, and only the following characters decide which one holds.
    if (text.sliced(at).startsWith(plain)) {
        addEnd(ends, at + plain.size());
    }
    const QChar first = text[at];
    if (first == u'\\') {
        // \uXXXX, a surrogate pair as two of them.
        if (const auto unit = jsonEscape(text, at)) {
            if (plain.size() == 1 && unit->first == plain[0]) {
                addEnd(ends, unit->second);
            } else if (plain.size() == 2 && unit->first == plain[0]) {
                if (const auto low = jsonEscape(text, unit->second); low && low->first == plain[1]) {
                    addEnd(ends, low->second);
                }
            }
        }
        const qsizetype run = backslashRun(text, at);
        if (c == U'\\') {
            // "\\" and its doublings inside nested quoting.
            for (qsizetype length = 2; length <= run; length *= 2) {
                // Each quoting level doubles the run, so a run of 8 gives the ends 2, 4 and 8
                // here, next to end 1 from the plain match.
                addEnd(ends, at + length);
            }
        } else if (at + run < text.size()) {
            const QChar escaped = text[at + run];
            const std::optional<char16_t> letter = controlEscapeLetter(c);
            // The whole run belongs to the escape, whatever its length: a quote behind one
            // backslash ends at offset 2, behind three at offset 4.
            if ((plain.size() == 1 && QStringView(u"\"'/").contains(plain[0]) && escaped == plain[0]) ||
                (letter && escaped == QChar(*letter))) {
                addEnd(ends, at + run + 1);
            }
        }
    } else if (first == u'&') {
        if (const auto reference = numericReference(text, at); reference && reference->first == c) {
            addEnd(ends, reference->second);
        }
        for (const NamedReference& named : kNamedReferences) {
            if (named.character == c && text.sliced(at).startsWith(named.name, Qt::CaseInsensitive)) {
                addEnd(ends, at + named.name.size());
            }
        }
    } else if (first == u'+' && c == U' ') {
        addEnd(ends, at + 1);
    } else if (first == u'%') {
        qsizetype position = at;
        bool matched = true;
        for (const char byte : character.utf8) {
            // The hex test has to come first: it fails with -1 when fewer than two characters
            // follow, which also proves that text[position] can be read. A character of several
            // bytes needs them all in a row, so é must appear as %C3%A9, six units long.
            if (hexNumber(text, position + 1, 2) != static_cast<unsigned char>(byte) ||
                text[position] != u'%') {
                matched = false;
                break;
            }
            position += 3;
        }
        if (matched) {
            addEnd(ends, position);
        }
    }
}

// Positions outside the text count as no word character, so the start and the end of the body both
// bound a whole value.
bool isWordCharacter(QStringView text, qsizetype at) {
    return at >= 0 && at < text.size() && text[at].isLetterOrNumber();
}

}  // namespace

std::vector<std::pair<qsizetype, qsizetype>> passwordOccurrences(QStringView body, const QString& password) {
    std::vector<std::pair<qsizetype, qsizetype>> found;
    std::vector<PasswordCharacter> characters;
    // Split into code points, so a character outside the BMP is one step of the match and counts
    // once towards the short-password limit.
    for (const uint code : password.toUcs4()) {
        const auto c = static_cast<char32_t>(code);
        const QString plain = QString::fromUcs4(&c, 1);
        characters.push_back({c, plain, plain.toUtf8()});
    }
    if (characters.empty()) {
        return found;
    }
    const bool wholeValueOnly = static_cast<qsizetype>(characters.size()) < kShortPasswordLength;
    std::vector<qsizetype> positions;
    std::vector<qsizetype> next;
    for (qsizetype start = 0; start < body.size(); ++start) {
        // The backslashes of an escape are read as one run, from its first:
        // trying every position inside a long run again would make a body of
        // backslashes cost as many times as the run is long.
        if (start > 0 && body[start] == u'\\' && body[start - 1] == u'\\') {
            continue;
        }
        positions.assign(1, start);
        // Holds where the characters matched so far can end. For the password "a&b1" in "a&amp;b1"
        // the set goes {1}, {2, 6}, {7}, {8}: position 2 dies because no b stands there, and the
        // range becomes [0, 8).
        for (const PasswordCharacter& character : characters) {
            next.clear();
            for (const qsizetype at : positions) {
                spellingEnds(body, at, character, next);
            }
            positions.swap(next);
            if (positions.empty()) {
                break;
            }
        }
        if (positions.empty()) {
            continue;
        }
        // The longest reading covers a whole escape: "abc&" against "abc&amp;" ends at 4 or 8, and
        // taking 4 would leave "amp;" behind.
        const qsizetype end = *std::max_element(positions.begin(), positions.end());
        if (wholeValueOnly && (isWordCharacter(body, start - 1) || isWordCharacter(body, end))) {
            continue;
        }
        // The start moves on by one and not to the end of the match, so ranges come in ascending
        // order of their begin but may overlap: "aaaa" in "aaaaa" gives [0, 4) and [1, 5).
        found.emplace_back(start, end);
    }
    return found;
}

}  // namespace orvanta::app
