// Builds bodies that hide session ids in the shapes a service or a proxy may
// produce (JSON of any shape, JSON quoted inside JSON, HTML, cookie and form
// text, PHP's print_r, var_dump, var_export and serialize, XML elements), their names in any spelling (JSON
// escapes at the level of quoting they stand in, HTML references, percent-encoding), and echoes of the
// password that was sent in the encodings a page shows it in, with noise
// between them (line breaks and other control characters among it) and an
// optional cut. Checks that no character of any session id or of the
// password survives the mask, and that the BODY diagnostic line is one line
// that reads back as exactly the masked body.
//
// Session ids and the password are drawn from characters the rest of the body
// never uses (the names' escapes aside), so a single surviving character is a
// leak.
#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "escaped_line.h"
#include "login/answer/body_mask.h"

namespace {

using orvanta::testing::ReadBack;
using orvanta::testing::readBack;

constexpr char kSecretLetters[] = "KMQWXYZ";
constexpr char kSecretDigits[] = "6789";
// Noise: no upper case, no digits, and no letters that could spell a name.
constexpr char kNoise[] = "abcdefghij \n\t\r\x01\x1b\x7f{}[],:\"'<>/=&;.-_\\";
// Line and paragraph separators, and a mark that reorders text, in UTF-8.
constexpr std::array<const char*, 3> kWideNoise{"\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xae"};

std::string draw(FuzzedDataProvider& input, const char* alphabet, std::size_t alphabetSize,
                 std::size_t minLength, std::size_t maxLength) {
    const std::size_t length = input.ConsumeIntegralInRange(minLength, maxLength);
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += alphabet[input.ConsumeIntegralInRange<std::size_t>(0, alphabetSize - 1)];
    }
    return text;
}

// A secret name in any spelling: each letter as it is, in the other case, or
// written as a JSON \\uXXXX escape (behind `backslashes` backslashes, as a
// name inside a JSON string carries it), an HTML numeric reference or a
// percent-encoded byte.
std::string secretName(FuzzedDataProvider& input, int backslashes) {
    static constexpr std::array<const char*, 3> kNames{"session_id", "PHPSESSID", "password"};
    const std::string name = kNames[input.ConsumeIntegralInRange<std::size_t>(0, kNames.size() - 1)];
    std::string spelled;
    char hex[16];
    for (const char c : name) {
        switch (input.ConsumeIntegralInRange(0, 7)) {
            case 0:
                std::snprintf(hex, sizeof hex, input.ConsumeBool() ? "u%04x" : "u%04X", c);
                spelled += std::string(static_cast<std::size_t>(backslashes), '\\') + hex;
                break;
            case 1:
                std::snprintf(hex, sizeof hex, input.ConsumeBool() ? "&#%d;" : "&#x%x;", c);
                spelled += hex;
                break;
            case 2:
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                spelled += hex;
                break;
            case 3:
                spelled +=
                    static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : (c >= 'A' && c <= 'Z' ? c + 32 : c));
                break;
            default:
                spelled += c;
                break;
        }
    }
    return spelled;
}

struct Member {
    std::string text;
    // Where a cut would leave the value without its name (the name comes
    // after the value): the body is then not cut there.
    std::size_t uncuttableFrom = 0;
    std::size_t uncuttableTo = 0;
    // The name as spelled in the text, which the mask leaves as it is.
    std::string name{};
};

Member memberOfShape(int shape, const std::string& name, const std::string& nestedName,
                     const std::string& word, const std::string& number, const std::string& space);

Member secretMember(FuzzedDataProvider& input) {
    const std::string name = secretName(input, 1);
    // The same name as it stands inside a JSON string: its escapes' own
    // backslashes escaped.
    const std::string nestedName = secretName(input, 2);
    const std::string word = draw(input, kSecretLetters, sizeof kSecretLetters - 1, 1, 16);
    const std::string number = draw(input, kSecretDigits, sizeof kSecretDigits - 1, 1, 12);
    const std::string space = input.ConsumeBool() ? " " : "";
    const int shape = input.ConsumeIntegralInRange(0, 17);
    Member member = memberOfShape(shape, name, nestedName, word, number, space);
    member.name = shape == 9 ? nestedName : name;
    return member;
}

Member memberOfShape(int shape, const std::string& name, const std::string& nestedName,
                     const std::string& word, const std::string& number, const std::string& space) {
    switch (shape) {
        case 0:
            return {"\"" + name + "\"" + space + ":" + space + "\"" + word + "\""};
        case 1:
            return {"\"" + name + "\":" + space + number};
        case 2:
            return {"\"" + name + "\":{\"v\":\"" + word + "\",\"n\":[" + number + ",\"}\"]}"};
        case 3:
            return {"\"" + name + "\":[{\"a\":\"" + word + "\"},\"" + word + "\"]"};
        case 4:
            return {name + "=" + word + "; path=/"};
        case 5:
            return {"&" + name + "=" + word + "&"};
        case 6:
            return {"<input type=\"hidden\" name=\"" + name + "\" value=\"" + word + "\">"};
        case 7: {
            const std::string text = "<input value='" + word + "' name='" + name + "'>";
            return {text, std::string("<input value='").size(), text.size() - 2};
        }
        case 8:
            return {"<tr><th>" + name + "</th>" + space + "<td>" + word + "</td></tr>"};
        case 9:
            return {"\"{\\\"" + nestedName + "\\\":\\\"" + word + "\\\"}\""};
        case 10:
            return {"&quot;" + name + "&quot;:&quot;" + word + "&quot;"};
        case 11:
            return {"\"x\":\"Cookie: " + name + "=" + word + "\\r\\nhost: c\""};
        case 12:
            return {"{" + name + ": '" + word + "'}"};
        // PHP's dumps write lengths the mask does not read; theirs here hold
        // no digit a secret is made of.
        case 13:
            return {"    [" + name + "] => " + word + "\n"};
        case 14:
            return {"  [\"" + name + "\"]=>\n  string(15) \"" + word + "\"\n"};
        case 15:
            return {"  '" + name + "'" + space + "=>" + space + "'" + word + "',\n"};
        case 16:
            return {"s:10:\"" + name + "\";s:15:\"" + word + "\";"};
        default:
            // The closing tag does not spell the name again: cut short, a
            // name's escapes would leave digits the check takes for a leak.
            return {"<" + name + ">" + word + "</value>"};
    }
}

// The password as a centre's page might echo it: each character as it is,
// percent-encoded, as an HTML numeric reference, or as a JSON escape at the
// first or second level of quoting.
std::string echoedPassword(FuzzedDataProvider& input, const std::string& password) {
    std::string echoed;
    char spelled[16];
    for (const char c : password) {
        switch (input.ConsumeIntegralInRange(0, 5)) {
            case 0:
                std::snprintf(spelled, sizeof spelled, input.ConsumeBool() ? "%%%02X" : "%%%02x", c);
                break;
            case 1:
                std::snprintf(spelled, sizeof spelled, input.ConsumeBool() ? "&#%d;" : "&#x%X;", c);
                break;
            case 2:
                std::snprintf(spelled, sizeof spelled, input.ConsumeBool() ? "\\u%04x" : "\\\\u%04X", c);
                break;
            default:
                spelled[0] = c;
                spelled[1] = '\0';
                break;
        }
        echoed += spelled;
    }
    return echoed;
}

// Whether a secret's character survived, once the names (which stay, and
// whose escapes may hold the same characters) are taken out.
bool leaks(QString masked, const std::vector<QString>& names) {
    for (const QString& name : names) {
        masked.remove(name);
    }
    for (const QChar c : masked) {
        for (const char* secret : {kSecretLetters, kSecretDigits}) {
            for (const char* s = secret; *s != '\0'; ++s) {
                if (c == QLatin1Char(*s)) {
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::string body;
    std::vector<std::pair<std::size_t, std::size_t>> uncuttable;
    std::vector<std::string> names;
    // The password sent, drawn like a session id so that any character of it
    // that survives is found; long enough to be masked wherever it stands.
    const std::string password = draw(input, kSecretLetters, sizeof kSecretLetters - 1, 2, 12) +
                                 draw(input, kSecretDigits, sizeof kSecretDigits - 1, 2, 4);
    const int pieces = input.ConsumeIntegralInRange(1, 12);
    for (int i = 0; i < pieces; ++i) {
        body += draw(input, kNoise, sizeof kNoise - 1, 0, 24);
        if (input.ConsumeIntegralInRange(0, 3) == 0) {
            body += kWideNoise[input.ConsumeIntegralInRange<std::size_t>(0, kWideNoise.size() - 1)];
        }
        if (input.ConsumeIntegralInRange(0, 3) == 0) {
            // A cut inside the echo would leave a piece that is no longer the
            // password; the line is not cut there.
            const std::string echoed = echoedPassword(input, password);
            uncuttable.emplace_back(body.size(), body.size() + echoed.size());
            body += echoed;
            continue;
        }
        const Member member = secretMember(input);
        if (member.uncuttableTo > member.uncuttableFrom) {
            uncuttable.emplace_back(body.size() + member.uncuttableFrom, body.size() + member.uncuttableTo);
        }
        const std::size_t name = member.text.find(member.name);
        if (name != std::string::npos) {
            uncuttable.emplace_back(body.size() + name, body.size() + name + member.name.size());
        }
        names.push_back(member.name);
        body += member.text;
    }
    body += draw(input, kNoise, sizeof kNoise - 1, 0, 24);
    if (input.ConsumeBool()) {
        std::size_t cut = input.ConsumeIntegralInRange<std::size_t>(0, body.size());
        for (const auto& [from, to] : uncuttable) {
            if (cut > from && cut < to) {
                cut = to;
            }
        }
        body.resize(cut);
    }

    std::vector<QString> spelledNames;
    std::vector<QString> namesOnTheLine;
    for (const std::string& name : names) {
        spelledNames.push_back(QString::fromStdString(name));
        // On the line, a name's backslashes are escapes of their own, which
        // the literal characters leave out.
        namesOnTheLine.push_back(QString(spelledNames.back()).remove(u'\\'));
    }
    const QString text = QString::fromStdString(body);
    const QString sentPassword = QString::fromStdString(password);
    const QString masked = orvanta::app::maskSecrets(text, sentPassword);
    if (leaks(masked, spelledNames)) {
        std::fprintf(stderr, "a secret survived\n body:   %s\n masked: %s\n", body.c_str(),
                     masked.toStdString().c_str());
        std::abort();
    }
    const QStringList lines = orvanta::app::loginDiagnosticLines({200, text}, sentPassword);
    const QString prefix = QStringLiteral("BODY: ");
    const std::optional<ReadBack> read = lines.size() == 2 && lines[1].startsWith(prefix)
                                             ? readBack(lines[1].mid(prefix.size()))
                                             : std::nullopt;
    if (!read || read->text != masked || leaks(read->literal, namesOnTheLine)) {
        std::fprintf(stderr, "BODY line is not the masked body on one line\n body: %s\n line: %s\n",
                     body.c_str(), lines.value(1).toStdString().c_str());
        std::abort();
    }
    return 0;
}
