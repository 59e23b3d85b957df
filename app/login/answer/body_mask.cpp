#include "login/answer/body_mask.h"

#include "login/answer/escaped_text.h"
#include "login/answer/html_references.h"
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

// An HTML named reference (&lowbar;, &UnderBar;) at `at` that stands for one
// character of the Basic Multilingual Plane.
std::optional<char16_t> namedEntityAt(QStringView text, qsizetype at, qsizetype& length) {
    const html_references::NamedReference* reference = html_references::referenceAt(text, at);
    if (reference == nullptr || reference->second != 0 || reference->first > 0xffff) {
        return std::nullopt;
    }
    length = 1 + reference->name.size();
    return static_cast<char16_t>(reference->first);
}

// The body's character at `at`, reading an escape as the character it stands
// for: JSON's \uXXXX (at any level of quoting), an HTML numeric or named
// reference or a percent-encoded ASCII byte; nullopt past the end. `length`
// gets how many characters of the body it took.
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
        if (const std::optional<char16_t> unit = namedEntityAt(text, at, length)) {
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

// Whether a name may begin at `at`. Inside a run of backslashes only its
// first counts: reading a long run again from each of its backslashes would
// make a body of them cost as many times as the run is long.
bool mayStartName(QStringView text, qsizetype at) {
    return QStringView(u"sSpP\\&%").contains(text[at]) &&
           (text[at] != u'\\' || at == 0 || text[at - 1] != u'\\');
}

// A quotation mark a name or a value may stand in: plain or single; a double
// one behind the backslashes of JSON quoted inside JSON, however deep
// (`backslashes` of them: 1, 3, 7, ...); one written as a JSON \u0022 escape
// or an HTML reference.
struct Quote {
    qsizetype length = 0;
    // For the double quote behind backslashes: how many there are (0 for a
    // plain one); -1 for the other spellings, which close as they open.
    qsizetype backslashes = -1;
};

std::optional<Quote> quoteAt(QStringView text, qsizetype at) {
    if (at >= text.size()) {
        return std::nullopt;
    }
    const QChar c = text[at];
    if (c == u'"') {
        return Quote{1, 0};
    }
    if (c == u'\'') {
        return Quote{1, -1};
    }
    if (c == u'\\') {
        const qsizetype run = escaped_text::backslashRun(text, at);
        if (at + run < text.size() && text[at + run] == u'"' && escaped_text::isQuoteRun(run)) {
            return Quote{run + 1, run};
        }
        qsizetype length = 0;
        if (const std::optional<char16_t> unit = jsonEscapeAt(text, at, length); unit && *unit == u'"') {
            return Quote{length, -1};
        }
        return std::nullopt;
    }
    if (c == u'&') {
        qsizetype length = 0;
        std::optional<char16_t> unit = numericEntityAt(text, at, length);
        if (!unit) {
            unit = namedEntityAt(text, at, length);
        }
        if (unit && (*unit == u'"' || *unit == u'\'')) {
            return Quote{length, -1};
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
// closing quote), or the end of the body when it never closes. `opening` is
// the quote as the body spells it at `openedAt`.
qsizetype closingQuote(QStringView text, qsizetype openedAt, const Quote& opening) {
    const qsizetype from = openedAt + opening.length;
    if (opening.backslashes < 0) {
        const qsizetype found =
            text.indexOf(text.sliced(openedAt, opening.length), from, Qt::CaseInsensitive);
        return found < 0 ? text.size() : found;
    }
    // A double quote behind `depth` backslashes (2^k - 1 at level k). Behind
    // more, it is a quote one level further in (or after an escaped
    // backslash, 2^k of them each); behind fewer, it ends an outer level and
    // so the value too.
    const qsizetype depth = opening.backslashes;
    const qsizetype period = 2 * (depth + 1);
    for (qsizetype at = from; at < text.size(); ++at) {
        if (text[at] != u'"') {
            continue;
        }
        const qsizetype run = std::min(backslashesBefore(text, at), at - from);
        if (run < depth || (run - depth) % period == 0) {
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
            (at > from && mayStartName(text, at) && matchSecretName(text, at))) {
            break;
        }
        if (c == u'\\') {
            // Escaped backslashes belong to the value; an odd run escapes the
            // character after it, and one before a quote or a control
            // character's letter ends a value inside a JSON string.
            const qsizetype run = escaped_text::backslashRun(text, at);
            if (run % 2 == 0) {
                at += run;
                continue;
            }
            if (at + run < text.size() && QStringView(u"\"nrtbf").contains(text[at + run])) {
                at += run - 1;
                break;
            }
            // Outside JSON a backslash escapes nothing: a secret's name right
            // after the run (a form's next field) is still a name.
            if (at + run < text.size() && mayStartName(text, at + run) && matchSecretName(text, at + run)) {
                at += run;
                break;
            }
            at += run + 1;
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
    if (const std::optional<Quote> quote = quoteAt(text, at)) {
        const qsizetype begin = at + quote->length;
        const qsizetype end = closingQuote(text, at, *quote);
        return end > begin ? std::optional<Range>({begin, end}) : std::nullopt;
    }
    if (text[at] == u'{' || text[at] == u'[') {
        return Range{at, closingBracket(text, at)};
    }
    const qsizetype end = bareValueEnd(text, at);
    return end > at ? std::optional<Range>({at, end}) : std::nullopt;
}

qsizetype digitsEnd(QStringView text, qsizetype at) {
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
        ++at;
    }
    return at;
}

// The value after PHP's "=>" in print_r, var_export and var_dump output:
// var_dump writes its type first ("string(16) "...", int(7)).
std::optional<Range> phpArrayValueRange(QStringView text, qsizetype at) {
    at = skipSpaces(text, at);
    for (QStringView type :
         {QStringView(u"string("), QStringView(u"int("), QStringView(u"float("), QStringView(u"bool(")}) {
        if (!startsWithAt(text, at, type)) {
            continue;
        }
        const qsizetype open = at + type.size();
        const qsizetype close = text.indexOf(u')', open);
        if (close < 0) {
            return Range{open, text.size()};
        }
        if (type.startsWith(u's')) {
            return valueRange(text, skipSpaces(text, close + 1));
        }
        return close > open ? std::optional<Range>({open, close}) : std::nullopt;
    }
    return valueRange(text, at);
}

// The value after a name in PHP's serialize() output: s:10:"session_id";
// is followed by s:16:"...";, i:123; or d:1.5;.
std::optional<Range> serializedValueRange(QStringView text, qsizetype at) {
    if (at + 2 > text.size() || text[at + 1] != u':') {
        return std::nullopt;
    }
    const QChar type = text[at];
    if (type == u's') {
        const qsizetype colon = digitsEnd(text, at + 2);
        if (colon == at + 2 || colon >= text.size() || text[colon] != u':') {
            return std::nullopt;
        }
        return valueRange(text, colon + 1);
    }
    if (type == u'i' || type == u'd' || type == u'b') {
        const qsizetype end = text.indexOf(u';', at + 2);
        return Range{at + 2, end < 0 ? text.size() : end};
    }
    return std::nullopt;
}

// The text of the element that begins after `tagEnd` (the ">" of its
// opening tag), up to the next tag; a CDATA section to its end.
std::optional<Range> elementTextRange(QStringView text, qsizetype tagEnd) {
    const qsizetype begin = tagEnd + 1;
    if (begin >= text.size()) {
        return std::nullopt;
    }
    if (startsWithAt(text, begin, u"<![CDATA[")) {
        const qsizetype end = text.indexOf(u"]]>", begin);
        return Range{begin + 9, end < 0 ? text.size() : end};
    }
    const qsizetype next = text.indexOf(u'<', begin);
    const qsizetype end = next < 0 ? text.size() : next;
    return end > begin ? std::optional<Range>({begin, end}) : std::nullopt;
}

// A name held in an HTML or XML tag: as the element's own name
// (<session_id>...</session_id>, <ns:PHPSESSID ...>), or in one of its
// attributes (<input name="PHPSESSID" value="...">, <meta name=...
// content=...>, <param name="session_id">...</param>). Hides the tag's value
// and content attributes, else the element's text.
void maskTag(QStringView text, qsizetype nameBegin, qsizetype nameEnd, std::vector<Range>& ranges) {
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
    if (tagBegin < 0 || startsWithAt(text, tagBegin, u"</") || startsWithAt(text, tagBegin, u"<!") ||
        startsWithAt(text, tagBegin, u"<?")) {
        return;
    }
    // The tag ends at its ">", or, cut off, where the next one begins.
    const qsizetype reachForward = std::min(text.size(), nameEnd + kTagReach);
    qsizetype attributesEnd = reachForward;
    for (qsizetype at = nameEnd; at < reachForward; ++at) {
        if (text[at] == u'<' || text[at] == u'>') {
            attributesEnd = at;
            break;
        }
    }
    const bool closed = attributesEnd < text.size() && text[attributesEnd] == u'>';
    const std::size_t rangesBefore = ranges.size();
    for (qsizetype at = tagBegin; at < attributesEnd; ++at) {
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
    if (ranges.size() == rangesBefore && closed && text[attributesEnd - 1] != u'/') {
        if (const std::optional<Range> value = elementTextRange(text, attributesEnd)) {
            ranges.push_back(*value);
        }
    }
}

// A name shown as the label of an HTML table or list (<th>PHPSESSID</th>
// <td>...</td>, phpinfo's cookie table): hide the text that follows the next
// tags.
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

// Where the value of the name that ends at `nameEnd` is, in each shape a
// page or a debug dump writes one: "name": value, name=value, name => value
// (print_r, var_export, var_dump), [name] => value, s:4:"name";s:3:"...";
// (serialize), <name>value</name>, and a name in a tag or a table's label.
void maskValueOfName(QStringView text, qsizetype nameBegin, qsizetype nameEnd, std::vector<Range>& ranges) {
    qsizetype next = nameEnd;
    if (const std::optional<Quote> quote = quoteAt(text, next)) {
        next += quote->length;
    }
    // print_r's [name], var_dump's ["name"], phpinfo's $_COOKIE['name'].
    if (next < text.size() && text[next] == u']') {
        ++next;
    }
    next = skipSpaces(text, next);
    std::optional<Range> value;
    if (startsWithAt(text, next, u"=>")) {
        value = phpArrayValueRange(text, next + 2);
    } else if (next < text.size() && (text[next] == u':' || text[next] == u'=')) {
        value = valueRange(text, skipSpaces(text, next + 1));
    } else if (next < text.size() && text[next] == u';') {
        value = serializedValueRange(text, next + 1);
    } else {
        maskTag(text, nameBegin, nameEnd, ranges);
        if (startsWithAt(text, next, u"</")) {
            maskFollowingText(text, next, ranges);
        }
    }
    if (value) {
        ranges.push_back(*value);
    }
}

std::vector<Range> sessionIdRanges(QStringView text) {
    std::vector<Range> ranges;
    qsizetype maskedUpTo = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        // A name inside a value already hidden is hidden with it; not looking
        // at it again keeps the scan linear.
        if (at < maskedUpTo || !mayStartName(text, at)) {
            continue;
        }
        const std::optional<qsizetype> nameEnd = matchSecretName(text, at);
        if (!nameEnd) {
            continue;
        }
        const std::size_t rangesBefore = ranges.size();
        maskValueOfName(text, at, *nameEnd, ranges);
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

QString maskedForLog(const QString& text, const QString& sentPassword, qsizetype maxCharacters) {
    const QString masked = maskSecrets(text, sentPassword);
    if (maxCharacters >= 0 && masked.size() > maxCharacters) {
        return escapeToOneLine(masked.left(maxCharacters)) + QStringLiteral(" […]");
    }
    return escapeToOneLine(masked);
}

QStringList loginDiagnosticLines(const ApiResult& result, const QString& sentPassword) {
    // Masked first: the mask reads the body as the service wrote it, and
    // escaping never brings back what it hid.
    return {QStringLiteral("STATUS: ") + QString::number(result.statusCode),
            QStringLiteral("BODY: ") + escapeToOneLine(maskSecrets(result.body, sentPassword))};
}

}  // namespace orvanta::app
