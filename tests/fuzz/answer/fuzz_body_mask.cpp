// Builds bodies that hide session ids in the shapes a service or a proxy may
// produce (JSON of any shape, JSON quoted inside JSON, HTML, cookie and form
// text), with noise between them (line breaks and other control characters
// among it) and an optional cut, and checks that no character of any session
// id survives the mask, and that the BODY diagnostic line is one line that
// reads back as exactly the masked body.
//
// Session ids are drawn from characters the rest of the body never uses, so a
// single surviving character is a leak.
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

std::string secretName(FuzzedDataProvider& input) {
    static constexpr std::array<const char*, 6> kNames{"session_id", "PHPSESSID",        "Session_Id",
                                                       "phpsessid",  "session\\u005fid", "PHP\\u0053ESSID"};
    return kNames[input.ConsumeIntegralInRange<std::size_t>(0, kNames.size() - 1)];
}

struct Member {
    std::string text;
    // Where a cut would leave the value without its name (the name comes
    // after the value): the body is then not cut there.
    std::size_t uncuttableFrom = 0;
    std::size_t uncuttableTo = 0;
};

Member secretMember(FuzzedDataProvider& input) {
    const std::string name = secretName(input);
    const std::string word = draw(input, kSecretLetters, sizeof kSecretLetters - 1, 1, 16);
    const std::string number = draw(input, kSecretDigits, sizeof kSecretDigits - 1, 1, 12);
    const std::string space = input.ConsumeBool() ? " " : "";
    switch (input.ConsumeIntegralInRange(0, 12)) {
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
            return {"\"{\\\"" + name + "\\\":\\\"" + word + "\\\"}\""};
        case 10:
            return {"&quot;" + name + "&quot;:&quot;" + word + "&quot;"};
        case 11:
            return {"\"x\":\"Cookie: " + name + "=" + word + "\\r\\nhost: c\""};
        default:
            return {"{" + name + ": '" + word + "'}"};
    }
}

bool leaks(const QString& masked) {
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
    const int pieces = input.ConsumeIntegralInRange(1, 12);
    for (int i = 0; i < pieces; ++i) {
        body += draw(input, kNoise, sizeof kNoise - 1, 0, 24);
        if (input.ConsumeIntegralInRange(0, 3) == 0) {
            body += kWideNoise[input.ConsumeIntegralInRange<std::size_t>(0, kWideNoise.size() - 1)];
        }
        const Member member = secretMember(input);
        if (member.uncuttableTo > member.uncuttableFrom) {
            uncuttable.emplace_back(body.size() + member.uncuttableFrom, body.size() + member.uncuttableTo);
        }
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

    const QString text = QString::fromStdString(body);
    const QString masked = orvanta::app::maskSessionIds(text);
    if (leaks(masked)) {
        std::fprintf(stderr, "session id survived\n body:   %s\n masked: %s\n", body.c_str(),
                     masked.toStdString().c_str());
        std::abort();
    }
    const QStringList lines = orvanta::app::loginDiagnosticLines({200, text});
    const QString prefix = QStringLiteral("BODY: ");
    const std::optional<ReadBack> read = lines.size() == 2 && lines[1].startsWith(prefix)
                                             ? readBack(lines[1].mid(prefix.size()))
                                             : std::nullopt;
    if (!read || read->text != masked || leaks(read->literal)) {
        std::fprintf(stderr, "BODY line is not the masked body on one line\n body: %s\n line: %s\n",
                     body.c_str(), lines.value(1).toStdString().c_str());
        std::abort();
    }
    return 0;
}
