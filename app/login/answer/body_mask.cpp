#include "login/answer/body_mask.h"

#include "login/answer/escaped_text.h"
#include "login/answer/password_mask.h"

#include <QStringView>
#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace orvanta::app {
namespace {

using escaped_text::hexNumber;
using escaped_text::hexValue;

// Lower-case; a body's names are compared without regard to case.
constexpr std::array<QStringView, 3> kSecretNames{u"session_id", u"phpsessid", u"password"};

constexpr QStringView kMask = u"***";

// How far to look around a name for the HTML tag that holds it. Bounded so
// that a body full of names stays linear.
constexpr qsizetype kTagReach = 512;

using Range = std::pair<qsizetype, qsizetype>;  // [begin, end)

bool isSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool startsWithAt(QStringView text, qsizetype at, QStringView prefix) {
    return at >= 0 && text.size() - at >= prefix.size() && text.sliced(at, prefix.size()) == prefix;
}

bool startsWithNoCaseAt(QStringView text, qsizetype at, QStringView prefix) {
    return at >= 0 && text.size() - at >= prefix.size() &&
           text.sliced(at, prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

// A JSON \uXXXX escape at `at`, at any level of quoting (one backslash, or
// the doubled ones of JSON inside JSON): the UTF-16 unit it stands for, and
// its length in `length`.
std::optional<char16_t> jsonEscapeAt(QStringView text, qsizetype at, qsizetype& length) {
    const qsizetype run = escaped_text::backslashRun(text, at);
    if (run == 0 || at + run >= text.size() || text[at + run] != u'u') {
        return std::nullopt;
    }
    const int code = hexNumber(text, at + run + 1, 4);
    if (code < 0) {
        return std::nullopt;
    }
    length = run + 5;
    return static_cast<char16_t>(code);
}

// An HTML numeric character reference (&#95; or &#x5f;) at `at`, for a
// character of the Basic Multilingual Plane.
std::optional<char16_t> numericEntityAt(QStringView text, qsizetype at, qsizetype& length) {
    if (!startsWithAt(text, at, u"&#")) {
        return std::nullopt;
    }
    qsizetype position = at + 2;
    const bool hex = position < text.size() && (text[position] == u'x' || text[position] == u'X');
    position += hex ? 1 : 0;
    int code = 0;
    const qsizetype digitsFrom = position;
    while (position < text.size() && position - digitsFrom < 7) {
        const int digit =
            hex ? hexValue(text[position])
                : (text[position] >= u'0' && text[position] <= u'9' ? text[position].unicode() - u'0' : -1);
        if (digit < 0) {
            break;
        }
        code = code * (hex ? 16 : 10) + digit;
        ++position;
    }
    if (position == digitsFrom || code > 0xffff) {
        return std::nullopt;
    }
    if (position < text.size() && text[position] == u';') {
        ++position;
    }
    length = position - at;
    return static_cast<char16_t>(code);
}

// The body's character at `at`, reading an escape as the character it stands
// for: JSON's \uXXXX (at any level of quoting), an HTML numeric reference or
// a percent-encoded ASCII byte; nullopt past the end. `length` gets how many
// characters of the body it took.
std::optional<QChar> readChar(QStringView text, qsizetype at, qsizetype& length) {
    if (at >= text.size()) {
        return std::nullopt;
    }
    if (text[at] == u'\\') {
        if (const std::optional<char16_t> unit = jsonEscapeAt(text, at, length)) {
            return QChar(*unit);
        }
    } else if (text[at] == u'&') {
        if (const std::optional<char16_t> unit = numericEntityAt(text, at, length)) {
            return QChar(*unit);
        }
    } else if (text[at] == u'%') {
        const int byte = hexNumber(text, at + 1, 2);
        if (byte >= 0 && byte < 0x80) {
            length = 3;
            return QChar(static_cast<char16_t>(byte));
        }
    }
    length = 1;
    return text[at];
}

// The end of a secret name starting at `at`, escapes and case allowed.
std::optional<qsizetype> matchSecretName(QStringView text, qsizetype at) {
    for (QStringView name : kSecretNames) {
        qsizetype position = at;
        bool matched = true;
        for (QChar expected : name) {
            qsizetype length = 0;
            const std::optional<QChar> actual = readChar(text, position, length);
            if (!actual || actual->toLower() != expected) {
                matched = false;
                break;
            }
            position += length;
        }
        if (matched) {
            return position;
        }
    }
    return std::nullopt;
}

// The quotation marks a name or a value may stand in: plain, JSON quoted
// inside JSON (once or twice), HTML entities, a JSON escape.
constexpr std::array<QStringView, 8> kQuotes{u"\\\\\\\"", u"\\\"",  u"\"",    u"'",
                                             u"&quot;",   u"&#34;", u"&#39;", u"\\u0022"};

std::optional<QStringView> quoteAt(QStringView text, qsizetype at) {
    for (QStringView quote : kQuotes) {
        if (startsWithNoCaseAt(text, at, quote)) {
            return quote;
        }
    }
    return std::nullopt;
}

qsizetype backslashesBefore(QStringView text, qsizetype at) {
    qsizetype count = 0;
    while (at - count - 1 >= 0 && text[at - count - 1] == u'\\') {
        ++count;
    }
    return count;
}

// Where the quoted text that begins at `from` ends (the position of its
// closing quote), or the end of the body when it never closes.
qsizetype closingQuote(QStringView text, qsizetype from, QStringView quote) {
    if (!quote.endsWith(u'"') || quote.startsWith(u'&')) {
        const qsizetype found = text.indexOf(quote, from, Qt::CaseInsensitive);
        return found < 0 ? text.size() : found;
    }
    // A double quote preceded by `depth` backslashes: the closing one is the
    // first whose backslashes do not escape it at that level of quoting.
    const qsizetype depth = quote.size() - 1;
    for (qsizetype at = from; at < text.size(); ++at) {
        if (text[at] != u'"' || at - depth < from) {
            continue;
        }
        const qsizetype run = backslashesBefore(text, at);
        const bool closes = depth == 0 ? run % 2 == 0 : run <= depth || (run - depth) % 4 == 0;
        if (closes) {
            return at - std::min(run, depth);
        }
    }
    return text.size();
}

// The end of a bracketed value starting at `from`, or the end of the body.
qsizetype closingBracket(QStringView text, qsizetype from) {
    int depth = 0;
    bool inString = false;
    for (qsizetype at = from; at < text.size(); ++at) {
        const QChar c = text[at];
        if (inString) {
            if (c == u'\\') {
                ++at;
            } else if (c == u'"') {
                inString = false;
            }
        } else if (c == u'"' && backslashesBefore(text, at) == 0) {
            inString = true;
        } else if (c == u'{' || c == u'[') {
            ++depth;
        } else if (c == u'}' || c == u']') {
            if (--depth == 0) {
                return at + 1;
            }
        }
    }
    return text.size();
}

// The end of a bare value (a number, a word, a cookie value): it stops where
// a JSON, form, cookie or HTML delimiter begins, and never cuts an escape. It
// also stops before another secret name, whose own value is then found.
qsizetype bareValueEnd(QStringView text, qsizetype from) {
    qsizetype at = from;
    while (at < text.size()) {
        const QChar c = text[at];
        if (isSpace(c) || QStringView(u",;&<>)}]\"'").contains(c) ||
            (at > from && matchSecretName(text, at))) {
            break;
        }
        if (c == u'\\') {
            if (at + 1 < text.size() && QStringView(u"\"nrtbf").contains(text[at + 1])) {
                break;
            }
            at += 2;
            continue;
        }
        ++at;
    }
    return std::min(at, text.size());
}

qsizetype skipSpaces(QStringView text, qsizetype at) {
    while (at < text.size() && isSpace(text[at])) {
        ++at;
    }
    return at;
}

// The range to hide for the value that begins at `at`, if any.
std::optional<Range> valueRange(QStringView text, qsizetype at) {
    if (at >= text.size()) {
        return std::nullopt;
    }
    if (const std::optional<QStringView> quote = quoteAt(text, at)) {
        const qsizetype begin = at + quote->size();
        const qsizetype end = closingQuote(text, begin, *quote);
        return end > begin ? std::optional<Range>({begin, end}) : std::nullopt;
    }
    if (text[at] == u'{' || text[at] == u'[') {
        return Range{at, closingBracket(text, at)};
    }
    const qsizetype end = bareValueEnd(text, at);
    return end > at ? std::optional<Range>({at, end}) : std::nullopt;
}

// A name held in an HTML tag (<input name="PHPSESSID" value="...">, <meta
// name=... content=...>): hide the tag's value and content attributes.
void maskTagAttributes(QStringView text, qsizetype nameBegin, qsizetype nameEnd, std::vector<Range>& ranges) {
    const qsizetype reachBack = std::max<qsizetype>(0, nameBegin - kTagReach);
    qsizetype tagBegin = -1;
    for (qsizetype at = nameBegin - 1; at >= reachBack; --at) {
        if (text[at] == u'>') {
            return;
        }
        if (text[at] == u'<') {
            tagBegin = at;
            break;
        }
    }
    if (tagBegin < 0) {
        return;
    }
    const qsizetype reachForward = std::min(text.size(), nameEnd + kTagReach);
    qsizetype tagEnd = reachForward;
    for (qsizetype at = nameEnd; at < reachForward; ++at) {
        if (text[at] == u'>' || text[at] == u'<') {
            tagEnd = at;
            break;
        }
    }
    for (qsizetype at = tagBegin; at < tagEnd; ++at) {
        for (QStringView attribute : {QStringView(u"value"), QStringView(u"content")}) {
            if (!startsWithNoCaseAt(text, at, attribute)) {
                continue;
            }
            const qsizetype equals = skipSpaces(text, at + attribute.size());
            if (equals < text.size() && text[equals] == u'=') {
                if (const std::optional<Range> value = valueRange(text, skipSpaces(text, equals + 1))) {
                    ranges.push_back(*value);
                }
            }
        }
    }
}

// A name shown as the label of an HTML table or list (<th>PHPSESSID</th>
// <td>...</td>): hide the text that follows the next tags.
void maskFollowingText(QStringView text, qsizetype from, std::vector<Range>& ranges) {
    const qsizetype reach = std::min(text.size(), from + kTagReach);
    qsizetype at = from;
    while (true) {
        at = skipSpaces(text, at);
        if (at >= reach || text[at] != u'<') {
            break;
        }
        const qsizetype close = text.indexOf(u'>', at);
        if (close < 0 || close >= reach) {
            return;
        }
        at = close + 1;
    }
    if (at >= text.size()) {
        return;
    }
    const qsizetype next = text.indexOf(u'<', at);
    ranges.push_back({at, next < 0 ? text.size() : next});
}

}  // namespace

namespace {

std::vector<Range> sessionIdRanges(QStringView text) {
    std::vector<Range> ranges;
    qsizetype maskedUpTo = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        // A name inside a value already hidden is hidden with it; not looking
        // at it again keeps the scan linear.
        if (at < maskedUpTo || !QStringView(u"sSpP\\&%").contains(text[at])) {
            continue;
        }
        const std::optional<qsizetype> nameEnd = matchSecretName(text, at);
        if (!nameEnd) {
            continue;
        }
        qsizetype next = *nameEnd;
        if (const std::optional<QStringView> quote = quoteAt(text, next)) {
            next += quote->size();
        }
        next = skipSpaces(text, next);
        const std::size_t rangesBefore = ranges.size();
        if (next < text.size() && (text[next] == u':' || text[next] == u'=')) {
            if (const std::optional<Range> value = valueRange(text, skipSpaces(text, next + 1))) {
                ranges.push_back(*value);
            }
        } else {
            maskTagAttributes(text, at, *nameEnd, ranges);
            if (startsWithAt(text, next, u"</")) {
                maskFollowingText(text, next, ranges);
            }
        }
        for (std::size_t i = rangesBefore; i < ranges.size(); ++i) {
            maskedUpTo = std::max(maskedUpTo, ranges[i].second);
        }
        at = *nameEnd - 1;
    }
    return ranges;
}

// The body with each range (they may overlap) shown as one mask.
QString masked(const QString& body, std::vector<Range> ranges) {
    if (ranges.empty()) {
        return body;
    }
    const QStringView text(body);
    std::sort(ranges.begin(), ranges.end());
    QString masked;
    masked.reserve(body.size());
    qsizetype copiedUpTo = 0;
    for (const auto& [begin, end] : ranges) {
        if (end <= copiedUpTo) {
            continue;
        }
        if (begin >= copiedUpTo) {
            masked.append(text.sliced(copiedUpTo, begin - copiedUpTo));
            masked.append(kMask);
        }
        copiedUpTo = end;
    }
    masked.append(text.sliced(copiedUpTo));
    return masked;
}

}  // namespace

QString maskSessionIds(const QString& body) {
    return masked(body, sessionIdRanges(body));
}

QString maskSecrets(const QString& body, const QString& sentPassword) {
    // Both are found in the body as the service wrote it, so that neither
    // mask cuts the other's text apart.
    std::vector<Range> ranges = sessionIdRanges(body);
    const std::vector<Range> password = passwordOccurrences(body, sentPassword);
    ranges.insert(ranges.end(), password.begin(), password.end());
    return masked(body, std::move(ranges));
}

namespace {

// Characters that would break the line, or make it read otherwise than it is
// stored: C0 and C1 controls, DEL, the Unicode line and paragraph
// separators, and the marks that reorder text for display.
bool needsEscape(char16_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || c == 0x061c || c == 0x200e ||
           c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

void appendHex(QString& out, char16_t value, int digits) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out.append(QChar(kHex[(value >> shift) & 0xf]));
    }
}

}  // namespace

QString escapeToOneLine(const QString& text) {
    QString line;
    line.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u'\\') {
            line.append(u"\\\\");
        } else if (!needsEscape(code)) {
            line.append(c);
        } else if (code == u'\n') {
            line.append(u"\\n");
        } else if (code == u'\r') {
            line.append(u"\\r");
        } else if (code == u'\t') {
            line.append(u"\\t");
        } else if (code <= 0xff) {
            line.append(u"\\x");
            appendHex(line, code, 2);
        } else {
            line.append(u"\\u");
            appendHex(line, code, 4);
        }
    }
    return line;
}

QStringList loginDiagnosticLines(const ApiResult& result, const QString& sentPassword) {
    // Masked first: the mask reads the body as the service wrote it, and
    // escaping never brings back what it hid.
    return {QStringLiteral("STATUS: ") + QString::number(result.statusCode),
            QStringLiteral("BODY: ") + escapeToOneLine(maskSecrets(result.body, sentPassword))};
}

}  // namespace orvanta::app
