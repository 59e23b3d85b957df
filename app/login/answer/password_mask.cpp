#include "login/answer/password_mask.h"

#include "login/answer/escaped_text.h"
#include "login/answer/html_references.h"

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <array>
#include <optional>

namespace orvanta::app {
namespace {

using escaped_text::hexNumber;
using escaped_text::hexValue;

// The length of the run of backslashes at a position, remembering the last
// run measured: the spellings of one occurrence look into the same run from
// many of its positions, and measuring it afresh each time would cost as
// many times as the run is long.
class BackslashRuns {
public:
    explicit BackslashRuns(QStringView text) : text_(text) {}

    qsizetype at(qsizetype position) {
        if (position < begin_ || position >= end_) {
            begin_ = position;
            end_ = position + escaped_text::backslashRun(text_, position);
            if (end_ == begin_) {
                return 0;
            }
        }
        return end_ - position;
    }

private:
    QStringView text_;
    qsizetype begin_ = 0;
    qsizetype end_ = 0;
};

// A JSON \uXXXX escape at `at`, behind one backslash or the doubled ones of
// JSON inside JSON: the unit it stands for and where it ends.
std::optional<std::pair<char16_t, qsizetype>> jsonEscape(QStringView text, qsizetype at,
                                                         BackslashRuns& runs) {
    const qsizetype run = runs.at(at);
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
void spellingEnds(QStringView text, qsizetype at, const PasswordCharacter& character, BackslashRuns& runs,
                  std::vector<qsizetype>& ends) {
    if (at >= text.size()) {
        return;
    }
    const char32_t c = character.code;
    const QString& plain = character.plain;
    if (text.sliced(at).startsWith(plain)) {
        addEnd(ends, at + plain.size());
    }
    const QChar first = text[at];
    if (first == u'\\') {
        // \uXXXX, a surrogate pair as two of them.
        if (const auto unit = jsonEscape(text, at, runs)) {
            if (plain.size() == 1 && unit->first == plain[0]) {
                addEnd(ends, unit->second);
            } else if (plain.size() == 2 && unit->first == plain[0]) {
                if (const auto low = jsonEscape(text, unit->second, runs); low && low->first == plain[1]) {
                    addEnd(ends, low->second);
                }
            }
        }
        const qsizetype run = runs.at(at);
        if (c == U'\\') {
            // "\\" and its doublings inside nested quoting.
            for (qsizetype length = 2; length <= run; length *= 2) {
                addEnd(ends, at + length);
            }
        } else if (at + run < text.size()) {
            const QChar escaped = text[at + run];
            const std::optional<char16_t> letter = controlEscapeLetter(c);
            if ((plain.size() == 1 && QStringView(u"\"'/").contains(plain[0]) && escaped == plain[0]) ||
                (letter && escaped == QChar(*letter))) {
                addEnd(ends, at + run + 1);
            }
        }
    } else if (first == u'&') {
        if (const auto reference = numericReference(text, at); reference && reference->first == c) {
            addEnd(ends, reference->second);
        }
        // Every named reference, as htmlentities() writes one for any
        // character that has a name (&szlig;, &euro;).
        for (const html_references::NamedReference* named : html_references::referencesStartingWith(c)) {
            if (named->second == 0 && text.sliced(at + 1).startsWith(named->name)) {
                addEnd(ends, at + 1 + named->name.size());
            }
        }
    } else if (first == u'+' && c == U' ') {
        addEnd(ends, at + 1);
    } else if (first == u'%') {
        qsizetype position = at;
        bool matched = true;
        for (const char byte : character.utf8) {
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

// Every end of a named reference that stands for two characters at once
// (&NotEqualTilde; is U+2242 U+0338), when the password holds them in a row.
void pairSpellingEnds(QStringView text, qsizetype at, const PasswordCharacter& first,
                      const PasswordCharacter& second, std::vector<qsizetype>& ends) {
    if (at >= text.size() || text[at] != u'&') {
        return;
    }
    for (const html_references::NamedReference* named : html_references::referencesStartingWith(first.code)) {
        if (named->second == second.code && text.sliced(at + 1).startsWith(named->name)) {
            addEnd(ends, at + 1 + named->name.size());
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
    for (const uint code : password.toUcs4()) {
        const auto c = static_cast<char32_t>(code);
        const QString plain = QString::fromUcs4(&c, 1);
        characters.push_back({c, plain, plain.toUtf8()});
    }
    if (characters.empty()) {
        return found;
    }
    const bool wholeValueOnly = static_cast<qsizetype>(characters.size()) < kShortPasswordLength;
    const std::size_t count = characters.size();
    // reached[i]: where a spelling of the password's first i characters ends.
    std::vector<std::vector<qsizetype>> reached(count + 1);
    BackslashRuns runs(body);
    for (qsizetype start = 0; start < body.size(); ++start) {
        // The backslashes of an escape are read as one run, from its first:
        // trying every position inside a long run again would make a body of
        // backslashes cost as many times as the run is long.
        if (start > 0 && body[start] == u'\\' && body[start - 1] == u'\\') {
            continue;
        }
        for (std::vector<qsizetype>& ends : reached) {
            ends.clear();
        }
        reached[0].push_back(start);
        for (std::size_t i = 0; i < count; ++i) {
            for (const qsizetype at : reached[i]) {
                spellingEnds(body, at, characters[i], runs, reached[i + 1]);
                if (i + 1 < count) {
                    pairSpellingEnds(body, at, characters[i], characters[i + 1], reached[i + 2]);
                }
            }
            if (reached[i + 1].empty() && (i + 2 > count || reached[i + 2].empty())) {
                break;
            }
        }
        const std::vector<qsizetype>& whole = reached[count];
        if (whole.empty()) {
            continue;
        }
        const qsizetype end = *std::max_element(whole.begin(), whole.end());
        if (wholeValueOnly && (isWordCharacter(body, start - 1) || isWordCharacter(body, end))) {
            continue;
        }
        found.emplace_back(start, end);
    }
    return found;
}

}  // namespace orvanta::app
