#pragma once

#include <QLatin1String>
#include <QString>
#include <stdexcept>
#include <string>
#include <variant>

#include "exchange/api_result.h"
#include "login/answer/session_handoff.h"

namespace orvanta::app {

// The texts the moderator sees for each outcome of a login.
inline constexpr QLatin1String kEnterCredentialsMessage{"Enter User ID / Password"};
inline constexpr QLatin1String kMacNotFoundMessage{"MAC Address is not found"};
inline constexpr QLatin1String kServerErrorPrefix{"Server Error: "};
inline constexpr QLatin1String kLoginFailedMessage{"Login Failed"};
inline constexpr QLatin1String kMissingSessionMessage{
    "Login succeeded but server did not return a session id."};
inline constexpr QLatin1String kApiErrorPrefix{"API Error:\n"};

// What the answer falls back to when it names no cookie or no centre.
inline constexpr QLatin1String kDefaultSessionName{"PHPSESSID"};
inline constexpr QLatin1String kDefaultCenterName{"Center"};

// A login answer is a few hundred bytes and a few levels deep; anything far
// beyond that is refused before it can stall or exhaust the UI thread.
inline constexpr qsizetype kMaxAnswerLength = 4 * 1024 * 1024;
inline constexpr int kMaxAnswerDepth = 100;

// A login the service answered but did not grant; message is the dialog text.
struct LoginFailure {
    QString message;
};

// A 200 answer whose body could not be read as JSON. what() is the reason
// (the parser's own text, or the size/depth limit that was hit); the caller
// shows it after kApiErrorPrefix.
class LoginAnswerError : public std::runtime_error {
public:
    explicit LoginAnswerError(const std::string& description) : std::runtime_error(description) {}
};

// Interprets the service's answer to a login. Throws LoginAnswerError when a
// 200 answer is not valid JSON (strict: no comments, no trailing commas).
std::variant<SessionHandoff, LoginFailure> interpretLoginAnswer(const ApiResult& result,
                                                                const QString& defaultDashboardUrl);

// "API Error:\n" followed by the description of what went wrong.
QString apiErrorMessage(const QString& description);

}  // namespace orvanta::app
