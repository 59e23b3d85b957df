#include "login/answer/login_answer.h"

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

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

json parseAnswer(const QString& body) {
    if (body.size() > kMaxAnswerLength) {
        throw LoginAnswerError("login answer too large: " + std::to_string(body.size()) +
                               " characters (at most " + std::to_string(kMaxAnswerLength) + " are read)");
    }
    // The parser itself is iterative, but much else on a json value recurses;
    // refusing deep documents while parsing keeps every later step bounded.
    const auto limitDepth = [](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= kMaxAnswerDepth) {
            throw LoginAnswerError("login answer nested too deeply (more than " +
                                   std::to_string(kMaxAnswerDepth) + " levels)");
        }
        return true;
    };
    try {
        return json::parse(body.toStdString(), limitDepth, /*allow_exceptions=*/true,
                           /*ignore_comments=*/false);
    } catch (const json::out_of_range& error) {
        // A number too large for a double; the parser's text would quote it.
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

QString textForm(const json& value) {
    switch (value.type()) {
        case json::value_t::string:
            return QString::fromStdString(value.get_ref<const std::string&>());
        case json::value_t::number_integer:
            return QString::number(value.get<std::int64_t>());
        case json::value_t::number_unsigned:
            return QString::number(value.get<std::uint64_t>());
        case json::value_t::boolean:
            return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
        default:
            return QString::fromStdString(value.dump(-1, ' ', false, json::error_handler_t::replace));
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
