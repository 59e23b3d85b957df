/*
 * Checks how a login answer, given as a status and a body, becomes one of three outcomes: a
 * session hand-off, a failure message to show, or a LoginAnswerError for a 200 answer that cannot
 * be read. A status other than 200 ends in a message without any parsing; otherwise the body must
 * pass the limits and the parser, then say yes, then supply a session id. Two helpers unpack the
 * returned variant and fail the test when it holds the other alternative, so the tables only list
 * inputs and expected texts. The remaining tests cover long integers, error texts that must not
 * repeat the answer, and the exact limits.
 */
#include "login/answer/login_answer.h"

#include <gtest/gtest.h>

#include <QString>
#include <ostream>
#include <string>
#include <variant>

namespace orvanta::app {
namespace {

// Passed to each call as the address to fall back on. It is a different address from those in the
// bodies, so a result shows whether the answer's own address or the fallback was used.
const QString kDefaultUrl = QStringLiteral("https://centre.example/center/dashboard.php");

// Interprets a 200 answer with `body` and gives back the hand-off, failing the
// test when the login was not granted.
SessionHandoff handoffFor(const char* body) {
    const auto outcome = interpretLoginAnswer({200, QString::fromUtf8(body)}, kDefaultUrl);
    if (const auto* failure = std::get_if<LoginFailure>(&outcome)) {
        // ADD_FAILURE records the failure and goes on. FAIL and ASSERT contain a plain return and
        // do not compile in a function that returns a value.
        ADD_FAILURE() << "refused with: " << failure->message.toStdString();
        // An empty hand-off lets the caller finish its comparisons, which then usually fail too;
        // the message recorded above names the real cause.
        return {};
    }
    return std::get<SessionHandoff>(outcome);
}

// The counterpart of handoffFor. It takes the status as well, because an answer with another code
// than 200 is also reported as a LoginFailure. A LoginAnswerError is not caught here, so it fails
// the calling test as an unexpected exception.
QString failureFor(qint64 status, const QString& body) {
    const auto outcome = interpretLoginAnswer({status, body}, kDefaultUrl);
    if (const auto* failure = std::get_if<LoginFailure>(&outcome)) {
        return failure->message;
    }
    // Prints the session id that was accepted, which tells which member of the body it was taken
    // from.
    ADD_FAILURE() << "granted a session: " << std::get<SessionHandoff>(outcome).sessionId.toStdString();
    return {};
}

struct FailureCase {
    // Becomes the last part of the test's name through the lambda at the end of the table, so it
    // has to be unique there and free of spaces and punctuation.
    const char* what;
    qint64 status;
    const char* body;
    // The complete text shown to the user, line breaks included. It may be empty, when the server
    // sent an empty message.
    const char* message;
};

// Makes GoogleTest print the case by its description; by default it would dump the bytes of the
// struct, which are mostly pointers.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.what;
}

class LoginAnswerFailure : public testing::TestWithParam<FailureCase> {};

// Compared as std::string, so that a missing or extra line break is visible in the failure output.
TEST_P(LoginAnswerFailure, ShowsTheRightMessage) {
    const FailureCase& c = GetParam();
    EXPECT_EQ(failureFor(c.status, QString::fromUtf8(c.body)).toStdString(), c.message);
}

// The two flags do not accept the same values: success may be true or the number 1, status may be
// true or exactly "success", so a status of 1 is refused. Null and empty differ too. A null
// message is passed over in favour of error, giving E2, while an empty message is taken as it is
// and hides E3. The same goes for the id: "" in session_id counts as found, so PHPSESSID is not
// tried and the login is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginAnswerFailure,
    testing::Values(
        // Only exactly 200 is read as JSON; everything else shows code and body.
        FailureCase{"NotFoundShowsCodeAndBody", 404, "<h1>Not Found</h1>",
                    "Server Error: 404\n<h1>Not Found</h1>"},
        FailureCase{"ServerErrorWithJsonSuccessIsStillAnError", 500, R"({"success":true,"session_id":"s"})",
                    "Server Error: 500\n{\"success\":true,\"session_id\":\"s\"}"},
        FailureCase{"CreatedIsNotOk", 201, "{}", "Server Error: 201\n{}"},
        FailureCase{"NoContentWithEmptyBodyEndsInLineBreak", 204, "", "Server Error: 204\n"},
        FailureCase{"NegativeCodeInDecimal", -1, "x", "Server Error: -1\nx"},
        // Answers that are not objects can never be a success.
        FailureCase{"ArrayAnswer", 200, R"([{"success":true,"session_id":"s"}])", "Login Failed"},
        FailureCase{"TrueAnswer", 200, "true", "Login Failed"},
        FailureCase{"NumberAnswer", 200, "1", "Login Failed"},
        FailureCase{"StringAnswer", 200, R"("success")", "Login Failed"},
        FailureCase{"NullAnswer", 200, "null", "Login Failed"},
        // The success test is on JSON types, not on words that look like them.
        FailureCase{"SuccessAsStringTrue", 200, R"({"success":"true","session_id":"s"})", "Login Failed"},
        FailureCase{"SuccessAsStringOne", 200, R"({"success":"1","session_id":"s"})", "Login Failed"},
        FailureCase{"StatusAsStringTrue", 200, R"({"status":"true","session_id":"s"})", "Login Failed"},
        FailureCase{"StatusSuccessInOtherCase", 200, R"({"status":"Success","session_id":"s"})",
                    "Login Failed"},
        FailureCase{"StatusOne", 200, R"({"status":1,"session_id":"s"})", "Login Failed"},
        FailureCase{"SuccessTwo", 200, R"({"success":2,"session_id":"s"})", "Login Failed"},
        FailureCase{"SuccessFalseStatusFalse", 200, R"({"success":false,"status":false,"session_id":"s"})",
                    "Login Failed"},
        // The failure message: message, then error, then the default.
        FailureCase{"MessageFirst", 200, R"({"success":false,"message":"Wrong password","error":"E1"})",
                    "Wrong password"},
        FailureCase{"ErrorWhenNoMessage", 200, R"({"success":false,"error":"Account locked"})",
                    "Account locked"},
        FailureCase{"NullMessageFallsToError", 200, R"({"message":null,"error":"E2"})", "E2"},
        FailureCase{"EmptyMessageShownEmpty", 200, R"({"success":false,"message":"","error":"E3"})", ""},
        FailureCase{"NumericMessageInDecimal", 200, R"({"success":false,"message":42})", "42"},
        FailureCase{"BooleanErrorAsWord", 200, R"({"success":false,"error":false})", "false"},
        FailureCase{"MessageOfStringTrueSuccess", 200, R"({"success":"true","message":"Not yet"})",
                    "Not yet"},
        // A granted login without a session is refused.
        FailureCase{"NoSessionAnywhere", 200, R"({"success":true})",
                    "Login succeeded but server did not return a session id."},
        FailureCase{"EmptyTopSessionIdHidesPhpSessId", 200,
                    R"({"success":true,"session_id":"","PHPSESSID":"p"})",
                    "Login succeeded but server did not return a session id."},
        FailureCase{"NullEverywhere", 200,
                    R"({"success":true,"session_id":null,"PHPSESSID":null,"data":{"session_id":null}})",
                    "Login succeeded but server did not return a session id."},
        FailureCase{"SessionInDataIgnoredWhenDataIsArray", 200,
                    R"({"success":true,"data":[{"session_id":"d"}]})",
                    "Login succeeded but server did not return a session id."},
        FailureCase{"SessionInDataIgnoredWhenDataIsString", 200, R"({"success":true,"data":"session_id"})",
                    "Login succeeded but server did not return a session id."}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.what; });

struct HandoffCase {
    const char* what;
    const char* body;
    // Holds the four values after the defaults have been applied, so an entry that leaves a member
    // out of its body still states what it turns into.
    SessionHandoff expected;
};

void PrintTo(const HandoffCase& c, std::ostream* out) {
    *out << c.what;
}

class LoginAnswerHandoff : public testing::TestWithParam<HandoffCase> {};

// The fields are compared one by one and not as a whole, so a failure names the field that differs
// and one run can report several.
TEST_P(LoginAnswerHandoff, HandsOverTheSession) {
    const HandoffCase& c = GetParam();
    const SessionHandoff actual = handoffFor(c.body);
    EXPECT_EQ(actual.sessionId.toStdString(), c.expected.sessionId.toStdString());
    EXPECT_EQ(actual.sessionName.toStdString(), c.expected.sessionName.toStdString());
    EXPECT_EQ(actual.dashboardUrl.toStdString(), c.expected.dashboardUrl.toStdString());
    EXPECT_EQ(actual.centerName.toStdString(), c.expected.centerName.toStdString());
}

// Builds a table entry in which only the departures from the defaults have to be written. A null
// url stands for the default address, which is not the same as passing "".
HandoffCase handoff(const char* what, const char* body, const char* id, const char* name = "PHPSESSID",
                    const char* url = nullptr, const char* center = "Center") {
    // SessionHandoff is filled by position with the address first, while the parameters above
    // start with the id. The four members are strings alike, so a wrong order would still compile
    // and mix up the values.
    return {what, body,
            SessionHandoff{url ? QString::fromUtf8(url) : kDefaultUrl, QString::fromUtf8(id),
                           QString::fromUtf8(name), QString::fromUtf8(center)}};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginAnswerHandoff,
    testing::Values(
        // Each way of saying yes.
        handoff("SuccessTrue", R"({"success":true,"session_id":"a1"})", "a1"),
        handoff("StatusTrue", R"({"status":true,"session_id":"a2"})", "a2"),
        handoff("StatusWordSuccess", R"({"status":"success","session_id":"a3"})", "a3"),
        handoff("SuccessOne", R"({"success":1,"session_id":"a4"})", "a4"),
        handoff("SuccessOnePointZero", R"({"success":1.0,"session_id":"a5"})", "a5"),
        handoff("StatusRescuesFalseSuccess", R"({"success":false,"status":"success","session_id":"a6"})",
                "a6"),
        // Session id choices: session_id, PHPSESSID, data.session_id; null is missing.
        handoff("PhpSessIdWhenSessionIdNull", R"({"success":true,"session_id":null,"PHPSESSID":"p1"})", "p1"),
        handoff("SessionIdBeforePhpSessId", R"({"success":true,"PHPSESSID":"p2","session_id":"s2"})", "s2"),
        handoff("SessionIdOnlyInData", R"({"success":true,"data":{"session_id":"d1"}})", "d1"),
        handoff("NumericSessionIdInDecimal", R"({"success":true,"session_id":1234567890123})",
                "1234567890123"),
        handoff("NegativeNumericSessionId", R"({"success":true,"session_id":-7})", "-7"),
        handoff("BooleanSessionIdAsWord", R"({"success":true,"session_id":true})", "true"),
        handoff("NonAsciiKeptExactly", R"({"success":true,"session_id":"\u00e9t\u00e9 \ud83d\ude00"})",
                "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"),
        // Cookie name: session_name only when not empty.
        handoff("SessionNameTaken", R"({"success":true,"session_id":"s","session_name":"CENTRESESS"})", "s",
                "CENTRESESS"),
        handoff("EmptySessionNameDefaults", R"({"success":true,"session_id":"s","session_name":""})", "s"),
        handoff("NullSessionNameDefaults", R"({"success":true,"session_id":"s","session_name":null})", "s"),
        handoff("SessionNameInDataNotRead",
                R"({"success":true,"session_id":"s","data":{"session_name":"X"}})", "s"),
        // Dashboard URL: top level, then data; empty gives the default without looking further.
        handoff(
            "DashboardUrlTopLevel",
            R"({"success":true,"session_id":"s","dashboard_url":"https://a.example/d","data":{"dashboard_url":"https://b.example/d"}})",
            "s", "PHPSESSID", "https://a.example/d"),
        handoff("DashboardUrlInData",
                R"({"success":true,"session_id":"s","data":{"dashboard_url":"https://b.example/d"}})", "s",
                "PHPSESSID", "https://b.example/d"),
        handoff(
            "EmptyDashboardUrlDefaultsWithoutData",
            R"({"success":true,"session_id":"s","dashboard_url":"","data":{"dashboard_url":"https://b.example/d"}})",
            "s"),
        handoff(
            "NullDashboardUrlFallsToData",
            R"({"success":true,"session_id":"s","dashboard_url":null,"data":{"dashboard_url":"https://b.example/d"}})",
            "s", "PHPSESSID", "https://b.example/d"),
        handoff("EmptyDataDashboardUrlDefaults",
                R"({"success":true,"session_id":"s","data":{"dashboard_url":""}})", "s"),
        // Centre name: center_name, moderator_name, data.name, data.center_name, "Center".
        handoff(
            "CenterNameFirst",
            R"({"success":true,"session_id":"s","center_name":"North","moderator_name":"Ann","data":{"name":"D"}})",
            "s", "PHPSESSID", nullptr, "North"),
        handoff("ModeratorNameOnly", R"({"success":true,"session_id":"s","moderator_name":"Ann"})", "s",
                "PHPSESSID", nullptr, "Ann"),
        handoff("DataNameBeforeDataCenterName",
                R"({"success":true,"session_id":"s","data":{"center_name":"C","name":"N"}})", "s",
                "PHPSESSID", nullptr, "N"),
        handoff("DataCenterNameLast", R"({"success":true,"session_id":"s","data":{"center_name":"C"}})", "s",
                "PHPSESSID", nullptr, "C"),
        handoff("EmptyCenterNameKept",
                R"({"success":true,"session_id":"s","center_name":"","moderator_name":"Ann"})", "s",
                "PHPSESSID", nullptr, ""),
        handoff("NumericCenterName", R"({"success":true,"session_id":"s","center_name":17})", "s",
                "PHPSESSID", nullptr, "17"),
        handoff(
            "DataArrayHidesItsValues",
            R"({"success":true,"session_id":"s","data":[{"name":"N","dashboard_url":"https://b.example/d"}]})",
            "s"),
        // Unknown members are ignored; duplicates keep the last.
        handoff("UnknownMembersIgnored", R"({"success":true,"session_id":"s","extra":{"deep":[1,2,3]}})",
                "s"),
        handoff("DuplicateKeepsLast", R"({"success":true,"session_id":"first","session_id":"last"})", "last"),
        handoff("WhitespaceAroundDocument", " \r\n\t{\"success\":true,\"session_id\":\"s\"}\n ", "s")),
    [](const testing::TestParamInfo<HandoffCase>& info) { return info.param.what; });

// An integer is used in its decimal digits whatever its length: the ones
// that do not fit 64 bits (which the parser would read as a double, keeping
// its first digits) and the ones beyond a double's range (which it refuses).
TEST(LoginAnswerIntegers, KeepEveryDigit) {
    // The largest double is about 1.8e308, a number of 309 digits. Integers of 350 and 400 digits
    // are therefore beyond it and can only survive if their digits are kept as text.
    const std::string long350(350, '2');
    const std::string long400(400, '7');
    // The first three bodies sit around the 64-bit borders: one far above, one just below the
    // smallest signed value, and one equal to the largest unsigned value, which still fits and
    // must come out the same way.
    const struct {
        const char* what;
        std::string body;
        std::string sessionId;
        // "Center" is the default for a body without a name. Only the last case sets it, to an
        // array, and expects the array's compact JSON text with its thirty-digit integer
        // unchanged.
        std::string centerName;
    } cases[] = {
        {"above 64 bits", R"({"success":true,"session_id":12345678901234567890123})",
         "12345678901234567890123", "Center"},
        {"below 64 bits", R"({"success":true,"session_id":-9223372036854775809})", "-9223372036854775809",
         "Center"},
        {"the largest 64-bit one", R"({"success":true,"session_id":18446744073709551615})",
         "18446744073709551615", "Center"},
        {"beyond a double", R"({"success":true,"session_id":)" + long400 + "}", long400, "Center"},
        {"in data", R"({"success":true,"data":{"session_id":98765432109876543210987}})",
         "98765432109876543210987", "Center"},
        // Digits inside a string are no number; in an array the text form
        // shows the integer as written too.
        {"beside a string of digits",
         R"({"success":true,"note":")" + std::string(400, '1') + R"(","session_id":)" + long350 +
             R"(,"center_name":[)" + std::string(30, '3') + R"(,1.5,"x"]})",
         long350, "[" + std::string(30, '3') + R"(,1.5,"x"])"},
    };
    for (const auto& c : cases) {
        // Passing c_str() loses nothing here, because none of these bodies contains a NUL
        // character.
        const SessionHandoff handoff = handoffFor(c.body.c_str());
        EXPECT_EQ(handoff.sessionId.toStdString(), c.sessionId) << c.what;
        EXPECT_EQ(handoff.centerName.toStdString(), c.centerName) << c.what;
    }
    // A long integer is no number one: not a success.
    EXPECT_EQ(failureFor(200, R"({"success":100000000000000000000001,"message":"no"})"),
              QStringLiteral("no"));
}

struct UnreadableCase {
    const char* what;
    // A function and not a string, so the very large bodies are built only when their test runs
    // and are freed after it. The lambdas in the table can be stored here because they capture
    // nothing.
    std::string (*body)();
    // Only a part of the reason, since the rest, such as the position, depends on the input.
    const char* reasonContains;
};

void PrintTo(const UnreadableCase& c, std::ostream* out) {
    *out << c.what;
}

class LoginAnswerUnreadable : public testing::TestWithParam<UnreadableCase> {};

// Expects exactly LoginAnswerError. An exception of the JSON parser that got through unconverted
// would not be caught here and would fail the test.
TEST_P(LoginAnswerUnreadable, ThrowsWithTheReason) {
    const UnreadableCase& c = GetParam();
    const std::string body = c.body();
    try {
        (void)interpretLoginAnswer({200, QString::fromStdString(body)}, kDefaultUrl);
        // Cut to 80 characters because one of the bodies is over five megabytes. Taking a prefix
        // of the empty body is fine, since position 0 is valid there.
        FAIL() << "no error for: " << body.substr(0, 80);
    } catch (const LoginAnswerError& error) {
        EXPECT_NE(std::string(error.what()).find(c.reasonContains), std::string::npos) << error.what();
    }
}

// Where two reasons could apply, the expected text shows which check comes first.
// DeepObjectsUnclosed is also a truncated document, yet it must be refused for its depth before
// the parser reaches the missing end. EnormousBody is valid JSON that grants a login, so its
// length alone can be the ground. OverflowingNumberAsKey is wrong in two ways, a number out of
// range and a key that is no string, and asks only for the parser's prefix, so either complaint
// will do.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginAnswerUnreadable,
    testing::Values(
        UnreadableCase{"HtmlWith200", [] { return std::string("<html><body>Maintenance</body></html>"); },
                       "parse error"},
        UnreadableCase{"EmptyBody", [] { return std::string(""); }, "parse error"},
        UnreadableCase{"NumberBeyondDouble",
                       [] { return std::string(R"({"success":1e400,"session_id":"s"})"); },
                       "number overflow"},
        UnreadableCase{"OverflowingNumberAsKey", [] { return std::string("{33e333.3333333336=65.33.33"); },
                       "[json.exception."},
        UnreadableCase{"TrailingComma", [] { return std::string(R"({"success":true,"session_id":"s",})"); },
                       "parse error"},
        UnreadableCase{"Comment",
                       [] { return std::string("{\"success\":true, /* c */ \"session_id\":\"s\"}"); },
                       "parse error"},
        UnreadableCase{"TruncatedDocument", [] { return std::string(R"({"success":true,"session_id":"s)"); },
                       "parse error"},
        UnreadableCase{"TwoDocuments", [] { return std::string(R"({"success":true}{"session_id":"s"})"); },
                       "parse error"},
        UnreadableCase{"SingleQuotes", [] { return std::string(R"({'success':true})"); }, "parse error"},
        UnreadableCase{"LoneSurrogateEscape",
                       [] { return std::string(R"({"success":true,"session_id":"\ud800"})"); },
                       "parse error"},
        UnreadableCase{"DeepArrays", [] { return std::string(200000, '[') + std::string(200000, ']'); },
                       "nested too deeply"},
        UnreadableCase{"DeepObjectsUnclosed",
                       [] {
                           std::string body;
                           // Opens 100,000 objects, each as the value of the one before, and
                           // closes none of them.
                           for (int i = 0; i < 100000; ++i) {
                               body += "{\"a\":";
                           }
                           return body;
                       },
                       "nested too deeply"},
        UnreadableCase{
            "EnormousBody",
            [] { return "{\"success\":true,\"session_id\":\"" + std::string(5 * 1024 * 1024, 'x') + "\"}"; },
            "too large"}),
    [](const testing::TestParamInfo<UnreadableCase>& info) { return info.param.what; });

// A hostile or broken centre's answer cut short: the parser's error names
// where and what went wrong, never the text it read, which here is a
// session id or a password.
TEST(LoginAnswerUnreadable, TheReasonQuotesNothingOfTheAnswer) {
    struct Case {
        const char* what;
        std::string body;
        const char* reasonContains;
    };
    // A marker that does not occur in the parser's own wording, so finding it in the reason means
    // that text was copied from the answer.
    const std::string secret = "ZQ5ecret7b1d";
    // The errors arise at different points around the marker: at the end of the input, in the word
    // itself, or just after it. One body places the words '; expected before the marker. The
    // parser uses the same words after the text it quotes, so removing the quotation only up to
    // their first occurrence would leave the marker in the reason.
    const Case cases[] = {
        {"truncated in the session id", R"({"success":true,"session_id":")" + secret, "line 1, column"},
        {"a bare word", R"({"success":true,"session_id":)" + secret + "}", "invalid literal"},
        {"a bad escape", R"({"success":true,"session_id":")" + secret + R"(\q"})", "invalid string"},
        {"a control character", "{\"password\":\"" + secret + "\u0001\"}", "control character"},
        {"an expected token after the quote", R"({"success":true,"session_id":"it's'; expected )" + secret,
         "parse error"},
        // Integers keep their digits however long; a real that no double
        // holds is the number the parser cannot read.
        {"a real too large", R"({"success":true,"session_id":1)" + std::string(400, '7') + ".5}",
         "number overflow"},
    };
    for (const Case& c : cases) {
        try {
            (void)interpretLoginAnswer({200, QString::fromStdString(c.body)}, kDefaultUrl);
            // Records the failure without leaving the loop, so the other bodies are still tried.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const LoginAnswerError& error) {
            const std::string reason = error.what();
            // The reason has to stay useful: removing the quoted text must not remove the position
            // or the kind of error.
            EXPECT_NE(reason.find(c.reasonContains), std::string::npos) << c.what << ": " << reason;
            EXPECT_EQ(reason.find(secret), std::string::npos) << c.what << ": " << reason;
            // Stands in for the marker in the case with the overlong real, whose text is a 1
            // followed by 400 sevens.
            EXPECT_EQ(reason.find("7777"), std::string::npos) << c.what << ": " << reason;
            // The parser puts these words before the text it quotes. Their absence shows that the
            // quotation is gone as a whole, including a shortened one that the search for the full
            // marker would miss.
            EXPECT_EQ(reason.find("last read"), std::string::npos) << c.what << ": " << reason;
        }
    }
}

// Pairs with the deep bodies above, so the limit can be neither dropped nor set too low unnoticed.
TEST(LoginAnswerLimits, DepthJustUnderTheLimitIsRead) {
    std::string body = R"({"success":true,"session_id":"s","extra":)";
    // The outer object is one level and the arrays add the limit minus two, which makes one level
    // less than the limit. With a limit of 10, that would be 8 arrays in 1 object, 9 levels in
    // all.
    body += std::string(kMaxAnswerDepth - 2, '[') + std::string(kMaxAnswerDepth - 2, ']') + "}";
    EXPECT_EQ(handoffFor(body.c_str()).sessionId, QStringLiteral("s"));
}

// The length limit guards the parser and so applies to 200 answers only. This page is ten
// characters over it and must still be shown, without a cut and without an exception.
TEST(LoginAnswerLimits, EnormousNonOkBodyIsShownWhole) {
    const QString page(kMaxAnswerLength + 10, u'x');
    EXPECT_EQ(failureFor(503, page), QStringLiteral("Server Error: 503\n") + page);
}

// The description follows on its own line and is not altered, the same layout that Server Error
// messages use for the body.
TEST(LoginAnswerMessages, ApiErrorPrefixesTheDescription) {
    EXPECT_EQ(apiErrorMessage(QStringLiteral("Connection refused")),
              QStringLiteral("API Error:\nConnection refused"));
}

}  // namespace
}  // namespace orvanta::app
