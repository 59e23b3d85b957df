#include "login/answer/login_answer.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace orvanta::app {
namespace {

using nlohmann::json;

// The parser's description of a syntax error up to the piece of the answer
// it quotes ("; last read: '...'" and whatever follows, which the quoted text
// could imitate): what it read may be a session id or a password, and the
// position and the kind of fault say enough.
std::string withoutQuotedInput(const std::string& description) {
    return description.substr(0, description.find("; last read: "));
}

// The number tokens of a JSON text, in document order, as they are written.
// Only a valid document is read further, and in one every number stands
// outside the strings and ends where the characters of a number end.
struct NumberToken {
    std::size_t at;
    std::string text;
};

std::vector<NumberToken> numberTokens(const std::string& text) {
    std::vector<NumberToken> tokens;
    const auto inNumber = [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    };
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (c == '"') {
            for (++at; at < text.size() && text[at] != '"'; ++at) {
                if (text[at] == '\\') {
                    ++at;
                }
            }
            ++at;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const std::size_t start = at;
            while (at < text.size() && inNumber(text[at])) {
                ++at;
            }
            tokens.push_back({start, text.substr(start, at - start)});
        } else {
            ++at;
        }
    }
    return tokens;
}

bool isIntegerToken(const std::string& token) {
    const std::size_t digits = token.starts_with('-') ? 1 : 0;
    return token.size() > digits && std::all_of(token.begin() + static_cast<std::ptrdiff_t>(digits),
                                                token.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An integer too long for 64 bits is read by the parser as a double, which
// keeps only its first digits, and one too long for a double fails the
// parse. Such an integer stays as its own digits, in a binary value (a kind
// no JSON text makes, so it cannot be mistaken for a string or a number).
constexpr std::size_t kLongestIntegerForTheParser = 300;

json parseAnswer(const QString& body) {
    if (body.size() > kMaxAnswerLength) {
        throw LoginAnswerError("login answer too large: " + std::to_string(body.size()) +
                               " characters (at most " + std::to_string(kMaxAnswerLength) + " are read)");
    }
    std::string text = body.toStdString();
    const std::vector<NumberToken> numbers = numberTokens(text);
    // From the end, so that the places still to be changed stay where they are.
    for (auto number = numbers.rbegin(); number != numbers.rend(); ++number) {
        if (number->text.size() > kLongestIntegerForTheParser && isIntegerToken(number->text)) {
            // Parsed as 0 in its place; the digits come back below.
            text.replace(number->at, number->text.size(), "0");
        }
    }
    std::size_t nextNumber = 0;
    // The parser itself is iterative, but much else on a json value recurses;
    // refusing deep documents while parsing keeps every later step bounded.
    const auto readValue = [&numbers, &nextNumber](int depth, json::parse_event_t event, json& parsed) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= kMaxAnswerDepth) {
            throw LoginAnswerError("login answer nested too deeply (more than " +
                                   std::to_string(kMaxAnswerDepth) + " levels)");
        }
        if (event == json::parse_event_t::value && parsed.is_number() && nextNumber < numbers.size()) {
            const std::string& written = numbers[nextNumber++].text;
            if (isIntegerToken(written) &&
                (parsed.is_number_float() || written.size() > kLongestIntegerForTheParser)) {
                parsed = json::binary(json::binary_t::container_type(written.begin(), written.end()));
            }
        }
        return true;
    };
    try {
        return json::parse(text, readValue, /*allow_exceptions=*/true, /*ignore_comments=*/false);
    } catch (const json::out_of_range& error) {
        // A real too large for a double; the parser's text would quote it.
        throw LoginAnswerError("[json.exception.out_of_range." + std::to_string(error.id) +
                               "] number overflow: a number in the answer is too large to read");
    } catch (const json::exception& error) {
        throw LoginAnswerError(withoutQuotedInput(error.what()));
    }
}

// A member that is absent or null counts as missing.
const json* member(const json& object, const char* name) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(name);
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

// An integer kept as its digits (see parseAnswer).
std::string integerDigits(const json& value) {
    const json::binary_t& digits = value.get_binary();
    return {digits.begin(), digits.end()};
}

// The compact JSON text of a value, with kept integers as their digits.
std::string jsonText(const json& value) {
    switch (value.type()) {
        case json::value_t::binary:
            return integerDigits(value);
        case json::value_t::array: {
            std::string text = "[";
            for (const json& item : value) {
                text += (text.size() > 1 ? "," : "") + jsonText(item);
            }
            return text + "]";
        }
        case json::value_t::object: {
            std::string text = "{";
            for (const auto& [key, item] : value.items()) {
                text += (text.size() > 1 ? "," : "") +
                        json(key).dump(-1, ' ', false, json::error_handler_t::replace) + ":" + jsonText(item);
            }
            return text + "}";
        }
        default:
            return value.dump(-1, ' ', false, json::error_handler_t::replace);
    }
}

QString textForm(const json& value) {
    switch (value.type()) {
        case json::value_t::string:
            return QString::fromStdString(value.get_ref<const std::string&>());
        case json::value_t::number_integer:
            return QString::number(value.get<std::int64_t>());
        case json::value_t::number_unsigned:
            return QString::number(value.get<std::uint64_t>());
        case json::value_t::binary:
            return QString::fromStdString(integerDigits(value));
        case json::value_t::boolean:
            return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
        default:
            return QString::fromStdString(jsonText(value));
    }
}

struct Choice {
    const json& object;
    const char* name;
};

// The text of the first choice that is present; an empty text still counts.
const json* firstPresent(std::initializer_list<Choice> choices) {
    for (const Choice& choice : choices) {
        if (const json* value = member(choice.object, choice.name)) {
            return value;
        }
    }
    return nullptr;
}

bool isTrue(const json* value) {
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

bool isNumberOne(const json* value) {
    if (value == nullptr) {
        return false;
    }
    switch (value->type()) {
        case json::value_t::number_integer:
            return value->get<std::int64_t>() == 1;
        case json::value_t::number_unsigned:
            return value->get<std::uint64_t>() == 1;
        case json::value_t::number_float:
            return value->get<double>() == 1.0;
        default:
            return false;
    }
}

// Accepts success as true or the number 1 (1.0 too), and status as true or the exact text
// "success". The string "true" and a status of 1 do not count, nor does an answer that is not an
// object.
bool isSuccess(const json& answer) {
    if (!answer.is_object()) {
        return false;
    }
    const json* success = member(answer, "success");
    const json* status = member(answer, "status");
    return isTrue(success) || isTrue(status) || (status != nullptr && *status == "success") ||
           isNumberOne(success);
}

LoginFailure refusal(const json& answer) {
    if (const json* message = firstPresent({{answer, "message"}, {answer, "error"}})) {
        return {textForm(*message)};
    }
    return {kLoginFailedMessage};
}

}  // namespace

std::variant<SessionHandoff, LoginFailure> interpretLoginAnswer(const ApiResult& result,
                                                                const QString& defaultDashboardUrl) {
    if (result.statusCode != 200) {
        return LoginFailure{kServerErrorPrefix + QString::number(result.statusCode) + u'\n' + result.body};
    }
    const json answer = parseAnswer(result.body);
    if (!isSuccess(answer)) {
        return refusal(answer);
    }

    // A named object makes both arms of the choice below lvalues, so data refers to one of them
    // without a copy; lookups in the empty object find nothing.
    static const json noData = json::object();
    const json* dataMember = member(answer, "data");
    const json& data = dataMember != nullptr && dataMember->is_object() ? *dataMember : noData;

    SessionHandoff handoff;
    if (const json* id =
            firstPresent({{answer, "session_id"}, {answer, "PHPSESSID"}, {data, "session_id"}})) {
        handoff.sessionId = textForm(*id);
    }
    if (const json* name = member(answer, "session_name")) {
        handoff.sessionName = textForm(*name);
    }
    if (handoff.sessionName.isEmpty()) {
        handoff.sessionName = kDefaultSessionName;
    }
    if (const json* url = firstPresent({{answer, "dashboard_url"}, {data, "dashboard_url"}})) {
        handoff.dashboardUrl = textForm(*url);
    }
    if (handoff.dashboardUrl.isEmpty()) {
        handoff.dashboardUrl = defaultDashboardUrl;
    }
    // Unlike the session name and the dashboard address, an empty centre name is kept; the default
    // is used only when none of the four members is present.
    if (const json* center = firstPresent(
            {{answer, "center_name"}, {answer, "moderator_name"}, {data, "name"}, {data, "center_name"}})) {
        handoff.centerName = textForm(*center);
    } else {
        handoff.centerName = kDefaultCenterName;
    }

    if (handoff.sessionId.isEmpty()) {
        return LoginFailure{kMissingSessionMessage};
    }
    return handoff;
}

QString apiErrorMessage(const QString& description) {
    return kApiErrorPrefix + description;
}

}  // namespace orvanta::app
