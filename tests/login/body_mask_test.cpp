/*
 * Pins down how session ids and passwords are masked in server answers, and how the log lines are
 * built from the masked text. Tables of bodies go through maskSessionIds, which finds a value by
 * the name beside it, and through maskSecrets, which is also given the password that was sent and
 * finds it in its encoded spellings. Some tables compare the whole output, others ask only that
 * given fragments are gone. The later tests follow the text through escaping to one line and
 * through cutting, which has to come after masking. The cases share no state, so their order does
 * not matter.
 */
#include "login/answer/body_mask.h"

#include <gtest/gtest.h>

#include <QString>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "escaped_line.h"

namespace orvanta::app {
namespace {

// Goes through QString and back so that the tables can hold std::string, which GoogleTest prints
// readably on a mismatch. Both conversions use UTF-8, so for a valid UTF-8 body a difference comes
// from the masking and not from the round trip.
std::string mask(const std::string& body) {
    return maskSessionIds(QString::fromStdString(body)).toStdString();
}

struct ExactCase {
    // The lambda that closes the table makes this the last part of the test's name. It must
    // therefore be unique within the table and hold only letters, digits and underscores, or
    // GoogleTest refuses the suite when it registers it.
    const char* what;
    std::string body;
    // The complete expected text, not just the masked value, so that the quotes, separators and
    // neighbouring fields are checked as well.
    std::string masked;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ExactCase. Without it a failing parameter would be printed as the raw bytes of the struct.
void PrintTo(const ExactCase& c, std::ostream* out) {
    *out << c.what;
}

// Empty because the cases need no set-up; the type only ties the table below to the test body by
// name.
class BodyMaskExact : public ::testing::TestWithParam<ExactCase> {};

// Whole-string equality fails in both directions: when part of a value is left and when the mask
// takes too much. For NumberValue, 12345 has to become *** while the comma and "x":1 after it stay
// as they are.
TEST_P(BodyMaskExact, MasksExactlyTheValue) {
    EXPECT_EQ(mask(GetParam().body), GetParam().masked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BodyMaskExact,
    ::testing::Values(
        ExactCase{
            "TypicalAnswer",
            R"({"success":true,"session_id":"k3j4h5","center_name":"North","dashboard_url":"https://c/d"})",
            R"({"success":true,"session_id":"***","center_name":"North","dashboard_url":"https://c/d"})"},
        ExactCase{"BothNamesAndData",
                  R"({"PHPSESSID":"aa11","data":{"session_id":"bb22"},"session_name":"PHPSESSID"})",
                  R"({"PHPSESSID":"***","data":{"session_id":"***"},"session_name":"PHPSESSID"})"},
        ExactCase{"SpacesAroundColon", "{ \"session_id\" :\n \"zz9\" }", "{ \"session_id\" :\n \"***\" }"},
        ExactCase{"NumberValue", R"({"session_id":12345,"x":1})", R"({"session_id":***,"x":1})"},
        ExactCase{"ObjectValue", R"({"session_id":{"v":"q1","n":[1,"}"]},"x":1})",
                  R"({"session_id":***,"x":1})"},
        ExactCase{"ArrayValue", R"({"PHPSESSID":["q1","q2"],"x":1})", R"({"PHPSESSID":***,"x":1})"},
        ExactCase{"EscapedQuoteInValue", R"({"session_id":"ab\"cd\\","x":"y"})",
                  R"({"session_id":"***","x":"y"})"},
        ExactCase{"NullValueHiddenToo", R"({"session_id":null})", R"({"session_id":***})"},
        ExactCase{"EmptyValueUnchanged", R"({"session_id":""})", R"({"session_id":""})"},
        ExactCase{"NameAsValueLeftAlone", R"({"session_name":"PHPSESSID","x":"session_id"})",
                  R"({"session_name":"PHPSESSID","x":"session_id"})"},
        ExactCase{"LongerNameWithoutSeparatorLeftAlone", R"({"session_identity":"ok"})",
                  R"({"session_identity":"ok"})"},
        ExactCase{"TruncatedStringValue", R"({"success":true,"session_id":"abc12)",
                  R"({"success":true,"session_id":"***)"},
        ExactCase{"TruncatedObjectValue", R"({"session_id":{"v":"abc)", R"({"session_id":***)"},
        ExactCase{"TruncatedAfterColon", R"({"session_id":)", R"({"session_id":)"},
        ExactCase{"JsonQuotedInsideJson", R"({"raw":"{\"session_id\":\"inner7\",\"a\":1}"})",
                  R"({"raw":"{\"session_id\":\"***\",\"a\":1}"})"},
        ExactCase{"CookieHeaderInsideJsonString", R"({"debug":"Set-Cookie: PHPSESSID=c00k1e; path=/"})",
                  R"({"debug":"Set-Cookie: PHPSESSID=***; path=/"})"},
        ExactCase{"CookieAtEndOfJsonString", R"({"debug":"PHPSESSID=c00k1e"})",
                  R"({"debug":"PHPSESSID=***"})"},
        ExactCase{"CookieBeforeEscapedNewline", R"({"h":"Cookie: PHPSESSID=c00k1e\r\nHost: x"})",
                  R"({"h":"Cookie: PHPSESSID=***\r\nHost: x"})"},
        ExactCase{"FormEncoded", "user_id=u1&PHPSESSID=f0rm&session_id=s3&x=1",
                  "user_id=u1&PHPSESSID=***&session_id=***&x=1"},
        ExactCase{"CaseInsensitiveNames", R"({"Session_ID":"m1","phpsessid":"m2"})",
                  R"({"Session_ID":"***","phpsessid":"***"})"},
        ExactCase{"EscapedKey", R"({"session\u005fid":"e5c"})", R"({"session\u005fid":"***"})"},
        ExactCase{"EveryLetterEscapedInUpperCaseHex",
                  R"({"\u0053\u0045\u0053\u0053\u0049\u004F\u004E\u005F\u0049\u0044":"e5c"})",
                  R"({"\u0053\u0045\u0053\u0053\u0049\u004F\u004E\u005F\u0049\u0044":"***"})"},
        // Inside a JSON string the escape's backslash is itself escaped.
        ExactCase{"EscapedKeyInJsonQuotedInsideJson",
                  R"({"raw":"{\"session\\u005fid\":\"inner7\",\"a\":1}"})",
                  R"({"raw":"{\"session\\u005fid\":\"***\",\"a\":1}"})"},
        ExactCase{"EscapedKeyTwoLevelsDown",
                  R"({"a":"{\"b\":\"{\\\"PHP\\\\u0053ESSID\\\":\\\"inner8\\\"}\"}"})",
                  R"({"a":"{\"b\":\"{\\\"PHP\\\\u0053ESSID\\\":\\\"***\\\"}\"}"})"},
        ExactCase{"HtmlReferenceInName", R"(<input name="session&#95;id" value="h1">)",
                  R"(<input name="session&#95;id" value="***">)"},
        ExactCase{"PercentEncodedName", "a=1&session%5Fid=f0rm&b=2", "a=1&session%5Fid=***&b=2"},
        ExactCase{"SingleQuotedScript", "<script>var s = {session_id: 'j5'};</script>",
                  "<script>var s = {session_id: '***'};</script>"},
        ExactCase{"HtmlInputValueAfterName", R"(<input type="hidden" name="PHPSESSID" value="h1dd3n">)",
                  R"(<input type="hidden" name="PHPSESSID" value="***">)"},
        ExactCase{"HtmlInputValueBeforeName", R"(<input value="h1dd3n" name="session_id"/>)",
                  R"(<input value="***" name="session_id"/>)"},
        ExactCase{"HtmlMetaContent", R"(<meta name="session_id" content="m3ta">)",
                  R"(<meta name="session_id" content="***">)"},
        ExactCase{"HtmlTableCell", "<tr><th>PHPSESSID</th>\n  <td>t4bl3</td></tr>",
                  "<tr><th>PHPSESSID</th>\n  <td>***</td></tr>"},
        ExactCase{"HtmlEscapedJson", "<pre>{&quot;session_id&quot;:&quot;q7&quot;}</pre>",
                  "<pre>{&quot;session_id&quot;:&quot;***&quot;}</pre>"},
        // JSON quoted at every depth: each level doubles the backslashes of
        // the one before and adds one (1, 3, 7, 15, 31...).
        ExactCase{
            "JsonQuotedThreeLevelsDown",
            R"({"a":"{\"b\":\"{\\\"c\\\":\\\"{\\\\\\\"session_id\\\\\\\":\\\\\\\"ZQ3\\\\\\\"}\\\"}\"}"})",
            R"({"a":"{\"b\":\"{\\\"c\\\":\\\"{\\\\\\\"session_id\\\\\\\":\\\\\\\"***\\\\\\\"}\\\"}\"}"})"},
        ExactCase{"JsonQuotedFiveLevelsDown",
                  "{" + std::string(31, '\\') + "\"PHPSESSID" + std::string(31, '\\') +
                      "\":" + std::string(31, '\\') + "\"ZQ5" + std::string(31, '\\') + "\"}",
                  "{" + std::string(31, '\\') + "\"PHPSESSID" + std::string(31, '\\') +
                      "\":" + std::string(31, '\\') + "\"***" + std::string(31, '\\') + "\"}"},
        ExactCase{"NamedReferenceInName", "<pre>session&lowbar;id=ZQ1 PHP&#83;ESSID=ZQ2</pre>",
                  "<pre>session&lowbar;id=*** PHP&#83;ESSID=***</pre>"},
        ExactCase{"QuotesAsNamedReferences", "<pre>{&QUOT;session_id&QUOT;:&QUOT;ZQ1&QUOT;}</pre>",
                  "<pre>{&QUOT;session_id&QUOT;:&QUOT;***&QUOT;}</pre>"},
        // PHP's own dumps of $_COOKIE or $_SESSION on a debug page.
        ExactCase{"PrintR", "Array\n(\n    [PHPSESSID] => ZQ1\n    [lang] => en\n)\n",
                  "Array\n(\n    [PHPSESSID] => ***\n    [lang] => en\n)\n"},
        ExactCase{"VarDump",
                  "array(2) {\n  [\"session_id\"]=>\n  string(3) \"ZQ1\"\n  [\"n\"]=>\n  int(1)\n}",
                  "array(2) {\n  [\"session_id\"]=>\n  string(3) \"***\"\n  [\"n\"]=>\n  int(1)\n}"},
        ExactCase{"VarDumpOfANumber", "array(1) {\n  [\"PHPSESSID\"]=>\n  int(12345)\n}",
                  "array(1) {\n  [\"PHPSESSID\"]=>\n  int(***)\n}"},
        ExactCase{"VarExport", "array (\n  'session_id' => 'ZQ1',\n  'lang' => 'en',\n)",
                  "array (\n  'session_id' => '***',\n  'lang' => 'en',\n)"},
        ExactCase{"Serialize", R"(a:2:{s:10:"session_id";s:3:"ZQ1";s:4:"lang";s:2:"en";})",
                  R"(a:2:{s:10:"session_id";s:3:"***";s:4:"lang";s:2:"en";})"},
        ExactCase{"SerializedNumber", R"(a:1:{s:9:"PHPSESSID";i:12345;})", R"(a:1:{s:9:"PHPSESSID";i:***;})"},
        ExactCase{"PhpinfoCookieTable",
                  "<tr><td class=\"e\">$_COOKIE['PHPSESSID']</td><td class=\"v\">ZQ1</td></tr>\n"
                  "<tr><td class=\"e\">PHPSESSID </td><td class=\"v\">ZQ2 </td></tr>",
                  "<tr><td class=\"e\">$_COOKIE['PHPSESSID']</td><td class=\"v\">***</td></tr>\n"
                  "<tr><td class=\"e\">PHPSESSID </td><td class=\"v\">***</td></tr>"},
        ExactCase{"XmlElement", "<login><session_id>ZQ1</session_id><ok>1</ok></login>",
                  "<login><session_id>***</session_id><ok>1</ok></login>"},
        ExactCase{"XmlElementWithNamespaceAndAttribute", R"(<a:PHPSESSID type="string">ZQ1</a:PHPSESSID>)",
                  R"(<a:PHPSESSID type="string">***</a:PHPSESSID>)"},
        ExactCase{"XmlCdata", "<session_id><![CDATA[ZQ1]]></session_id>",
                  "<session_id><![CDATA[***]]></session_id>"},
        ExactCase{"XmlAttribute", R"(<session session_id="ZQ1" user="u"/>)",
                  R"(<session session_id="***" user="u"/>)"},
        ExactCase{"XmlNamedParameter", R"(<param name="session_id">ZQ1</param><param name="u">x</param>)",
                  R"(<param name="session_id">***</param><param name="u">x</param>)"},
        ExactCase{"XmlEmptyElementLeftAlone", "<session_id/><next>kept</next>",
                  "<session_id/><next>kept</next>"},
        ExactCase{"EchoedPassword", R"({"success":false,"password":"hunter2","message":"bad"})",
                  R"({"success":false,"password":"***","message":"bad"})"},
        ExactCase{"NothingToMask", "<h1>500 Internal Server Error</h1>",
                  "<h1>500 Internal Server Error</h1>"},
        ExactCase{"EmptyBody", "", ""}),
    [](const ::testing::TestParamInfo<ExactCase>& info) { return info.param.what; });

// Shapes where only the absence of the value matters.
struct HiddenCase {
    const char* what;
    // The answer as the server would send it. The exact output is left open, for instance whether
    // a nested object collapses into one mask or is masked piece by piece.
    std::string body;
    // Fragments that must be absent from the output. They must not also occur in a part of the
    // body that is meant to stay, and an empty list would make the case pass without checking
    // anything.
    std::vector<std::string> secrets;
};

void PrintTo(const HiddenCase& c, std::ostream* out) {
    *out << c.what;
}

// Separate from BodyMaskExact because its parameter type carries fragments to look for instead of
// an expected text.
class BodyMaskHides : public ::testing::TestWithParam<HiddenCase> {};

// Searches the masked text for each fragment, so a change in how much surrounding text the mask
// swallows does not break these cases. Only a surviving value does.
TEST_P(BodyMaskHides, NoSecretSurvives) {
    const std::string masked = mask(GetParam().body);
    for (const std::string& secret : GetParam().secrets) {
        // EXPECT and not ASSERT, so that one run reports all the fragments left in a body. The
        // masked text is printed with them because the position of the leftover shows which shape
        // was missed.
        EXPECT_EQ(masked.find(secret), std::string::npos) << secret << " survived in: " << masked;
    }
}

// The bodies here mix several shapes or nest one secret in another. In NestedSecretsInsideSecret
// the outer value is an object that holds a second session name and an array; after it a sibling
// field must still be recognised, so the scan has to resume at the right place once the outer
// value is done.
INSTANTIATE_TEST_SUITE_P(
    Cases, BodyMaskHides,
    ::testing::Values(
        HiddenCase{
            "ArrayOfObjects",
            R"([{"session_id":"ZQ1"},{"PHPSESSID":"ZQ2","n":{"session_id":"ZQ3"}},{"session_id":4567}])",
            {"ZQ1", "ZQ2", "ZQ3", "4567"}},
        HiddenCase{"NestedSecretsInsideSecret",
                   R"({"session_id":{"PHPSESSID":"ZQ1","x":["ZQ2"]},"PHPSESSID":"ZQ3"})",
                   {"ZQ1", "ZQ2", "ZQ3"}},
        HiddenCase{"DoublyQuotedJson", R"({"a":"{\"b\":\"{\\\"session_id\\\":\\\"ZQ1\\\"}\"}"})", {"ZQ1"}},
        HiddenCase{"HtmlErrorPageEchoingCookies",
                   "<html><body><h1>Error</h1><p>Request headers:</p><pre>Host: c\nCookie: lang=en; "
                   "PHPSESSID=ZQ1; theme=dark\n</pre><form><input name='session_id' "
                   "value='ZQ2'></form></body></html>",
                   {"ZQ1", "ZQ2"}},
        // An odd backslash run escapes the character after it only inside
        // JSON; in form text the next field's "&" still starts a name.
        HiddenCase{"FormFieldAfterAnOddBackslashRun",
                   R"("session_id": 7777\\\\\&#112;&#97;&#115;&#115;&#119;&#111;&#114;&#100;=ZQZWX; path=/)",
                   {"ZQZWX"}},
        HiddenCase{"UnterminatedQuoteMasksToTheEnd", R"({"session_id":"ZQ1 ZQ2 ZQ3)", {"ZQ1", "ZQ2", "ZQ3"}},
        HiddenCase{"ManySecretsOnOneLine",
                   [] {
                       // Built by a lambda called on the spot, since the field needs a finished
                       // string and a literal of this length would be unreadable.
                       std::string body;
                       // Gives PHPSESSID=ZQ0; up to PHPSESSID=ZQ999; on one line. The values share
                       // the prefix ZQ, so the single fragment "ZQ" covers the thousand of them,
                       // and a mask that stops after the first match fails.
                       for (int i = 0; i < 1000; ++i) {
                           body += "PHPSESSID=ZQ" + std::to_string(i) + ";";
                       }
                       return body;
                   }(),
                   {"ZQ"}}),
    [](const ::testing::TestParamInfo<HiddenCase>& info) { return info.param.what; });

// ---------------------------------------------------------------------------
// The password that was just sent, echoed back by a centre's error page.

constexpr char kPassword[] = "p\u00e4ss w<o>rd&'\"/\\1";

struct EchoCase {
    const char* what;
    // A page that repeats the password in one spelling. Each body also contains user_id outside
    // the password, which the test relies on to see that the surroundings are kept.
    QString body;
};

void PrintTo(const EchoCase& c, std::ostream* out) {
    *out << c.what;
}

// The password is the same for the whole suite; only the page around it and its spelling change
// from case to case.
class PasswordEchoed : public ::testing::TestWithParam<EchoCase> {};

// Every spelling of the password disappears from the line; what is around
// it stays.
TEST_P(PasswordEchoed, IsMaskedInEverySpelling) {
    // The constant is a narrow string with a non-ASCII letter, so it is decoded explicitly as
    // UTF-8. It also holds a space, angle brackets, an ampersand, both quotes, a slash and a
    // backslash, which the encodings in the table spell in different ways.
    const QString password = QString::fromUtf8(kPassword);
    const QString masked = maskSecrets(GetParam().body, password);
    // Proves that something was replaced. The absence checks that follow would also pass on a text
    // from which the password had simply been dropped.
    EXPECT_TRUE(masked.contains(QStringLiteral("***"))) << masked.toStdString();
    // Pieces of the password as plain text, form data, percent-encoding in either hex case,
    // numeric references and JSON escapes. Each body in the table contains at least one of them
    // before masking, so a body returned unchanged cannot pass, nor can one where only the end of
    // the password was replaced.
    for (const char* piece :
         {"ss w", "ss+w", "ss%20w", "ss&#32;w", "p\u00e4", "%C3%A4", "%c3%a4", "&#228;", "\\u00e4"}) {
        EXPECT_FALSE(masked.contains(QString::fromUtf8(piece)))
            << piece << " survived in " << masked.toStdString();
    }
    // Without this check, replacing the entire page with *** would satisfy everything above.
    EXPECT_TRUE(masked.contains(QStringLiteral("user_id"))) << masked.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PasswordEchoed,
    ::testing::Values(
        EchoCase{"PrintR", QString::fromUtf8("<pre>Array\n(\n    [user_id] => mod42\n    [password] => ") +
                               QString::fromUtf8(kPassword) + "\n    [mac_address] => AA\n)\n</pre>"},
        EchoCase{"VarDump", QString::fromUtf8("array(3) {\n  [\"user_id\"]=>\n  string(5) \"mod42\"\n  "
                                              "[\"pass\"]=>\n  string(19) \"") +
                                QString::fromUtf8(kPassword) + "\"\n}"},
        EchoCase{"VarExportEscapesQuoteAndBackslash",
                 QString::fromUtf8(
                     "array (\n  'user_id' => 'mod42',\n  'pass' => 'p\u00e4ss w<o>rd&\\'\"/\\\\1',\n)")},
        EchoCase{"HtmlSpecialChars",
                 QString::fromUtf8("<td>user_id</td><td>p\u00e4ss w&lt;o&gt;rd&amp;&#039;&quot;/\\1</td>")},
        EchoCase{"HtmlEntities",
                 QString::fromUtf8(
                     "<td>user_id</td><td>p&auml;ss w&lt;o&gt;rd&amp;&apos;&quot;&sol;&bsol;1</td>")},
        EchoCase{"NumericReferences",
                 "<td>user_id</td><td>p&#228;ss&#32;w&#x3C;o&#x3e;rd&#38;&#39;&#34;&#47;&#92;1</td>"},
        EchoCase{"FormEncoded", "user_id=mod42&pass=p%C3%A4ss+w%3Co%3Erd%26%27%22%2F%5C1&mac=AA"},
        EchoCase{"PercentEncodedWithLowerHexAndSpaceAsPercent20",
                 "user_id=mod42&pass=p%c3%a4ss%20w%3co%3erd%26%27%22%2f%5c1"},
        EchoCase{"JsonEncode", R"({"user_id":"mod42","pass":"p\u00e4ss w<o>rd&'\"\/\\1"})"},
        EchoCase{"JsonInsideJson",
                 R"({"echo":"{\"user_id\":\"mod42\",\"pass\":\"p\\u00e4ss w<o>rd&'\\\"\\/\\\\1\"}"})"},
        EchoCase{"RawMultipartBody",
                 QString::fromUtf8(
                     "--b\r\ncontent-disposition: form-data; name=\"user_id\"\r\n\r\nmod42\r\n--b\r\n"
                     "content-disposition: form-data; name=\"pass\"\r\ncontent-type: text/plain; "
                     "charset=utf-8\r\n\r\n") +
                     QString::fromUtf8(kPassword) + "\r\n--b--\r\n"},
        EchoCase{"EchoedTwice", QString::fromUtf8("user_id ") + QString::fromUtf8(kPassword) + " and " +
                                    QString::fromUtf8(kPassword)}),
    [](const ::testing::TestParamInfo<EchoCase>& info) { return info.param.what; });

// A short password is likely to turn up inside ordinary words, so it is masked only where it
// stands as a complete value. The cases put the border between three and four characters: ab1 is
// left alone in cab1x, tab1e and ab12, while ab1c is replaced in the middle of xab1cx.
TEST(PasswordMask, ShortPasswordOnlyAsAWholeValue) {
    struct Case {
        const char* what;
        // May be empty, which means that there is no password to look for. An empty search text
        // matches at every position, so it has to be treated apart or "anything at all" would be
        // filled with stars.
        QString password;
        QString body;
        QString masked;
    };
    const Case cases[] = {
        {"whole value in a dump", "ab1", "[password] => ab1\n[user] => cab1x",
         "[password] => ***\n[user] => cab1x"},
        {"quoted", "ab1", R"({"p":"ab1","q":"tab1e"})", R"({"p":"***","q":"tab1e"})"},
        {"form value", "ab1", "p=ab1&q=ab12", "p=***&q=ab12"},
        {"long enough to go anywhere", "ab1c", "xab1cx", "x***x"},
        {"no password sent", "", "anything at all", "anything at all"},
        {"not echoed", "s3cret", "<h1>Server error</h1>", "<h1>Server error</h1>"},
    };
    for (const Case& c : cases) {
        // The description is appended because the cases share one test; without it a failure would
        // not say which entry it belongs to.
        EXPECT_EQ(maskSecrets(c.body, c.password), c.masked) << c.what;
    }
}

// htmlentities() names every character that has a name, not only the few
// that htmlspecialchars() escapes.
TEST(PasswordMask, AnyNamedReference) {
    // There is no expected output here; the checks below are the same for each of the entries.
    struct Case {
        const char* what;
        QString password;
        QString body;
    };
    // The reference without a semicolon runs straight into the next letter: &szlige-99 has to be
    // read as the name szlig followed by e-99, not as an unknown name szlige. Letter case matters
    // in names, since &Auml; and &auml; are different letters. &NotEqualTilde; yields two
    // characters, so one reference can use up more than one position of the password.
    const Case cases[] = {
        {"sharp s", QString::fromUtf8("Stra\u00dfe-99"), "<td>user_id</td><td>Stra&szlig;e-99</td>"},
        {"legacy name without its semicolon", QString::fromUtf8("Stra\u00dfe-99"),
         "<td>user_id</td><td>Stra&szlige-99</td>"},
        {"euro and section sign", QString::fromUtf8("\u20ac100\u00a7x"), "<td>&euro;100&sect;x</td>"},
        {"a name spelt in capitals of its own", QString::fromUtf8("\u00c4rger!"),
         "<td>&Auml;rger&excl;</td>"},
        {"a reference that stands for two characters", QString::fromUtf8("a\u2242\u0338bcd"),
         "<td>a&NotEqualTilde;bcd</td>"},
    };
    for (const Case& c : cases) {
        const QString masked = maskSecrets(c.body, c.password);
        EXPECT_TRUE(masked.contains(QStringLiteral("***"))) << c.what << ": " << masked.toStdString();
        // These are the plain parts that follow a reference in the passwords above. If one
        // remains, the match broke off at the reference and left the rest readable.
        EXPECT_FALSE(masked.contains(QStringLiteral("e-99")) || masked.contains(QStringLiteral("100")) ||
                     masked.contains(QStringLiteral("rger")) || masked.contains(QStringLiteral("bcd")))
            << c.what << ": " << masked.toStdString();
    }
}

TEST(PasswordMask, SessionIdAndPasswordTogetherOnTheBodyLine) {
    const QStringList lines =
        loginDiagnosticLines({500, QStringLiteral("PHPSESSID=ZQ9; pass=hunter22\nsession\\u005fid: ZQ8")},
                             QStringLiteral("hunter22"));
    // value(1) gives an empty string when the list is too short, so a missing BODY line shows up
    // as a failed comparison and not as an access out of range.
    EXPECT_EQ(lines.value(1), QStringLiteral("BODY: PHPSESSID=***; pass=***\\nsession\\\\u005fid: ***"));
}

// Nothing here measures time. A scan that starts again from each position would show up as a test
// that seems to hang.
TEST(BodyMaskScale, LargeHostileBodiesStayFast) {
    // Patterns that make a naive scanner quadratic: unclosed values and names
    // everywhere. Each is a few megabytes; a linear scan takes milliseconds.
    const std::vector<std::string> bodies = {
        [] {
            std::string body;
            // The piece added is 14 characters long, so the loop stops after 71,429 rounds at
            // 1,000,006 characters, with as many objects opened and none closed.
            while (body.size() < 1'000'000) {
                body += "\"session_id\":{";
            }
            return body;
        }(),
        [] {
            std::string body;
            // Each round adds a tag that names a session field but has neither a value nor a
            // closing bracket. At 20 characters a round this makes 50,000 tags.
            while (body.size() < 1'000'000) {
                body += "<a name=\"PHPSESSID\" ";
            }
            return body;
        }(),
        std::string(1'000'000, '\\'),
        "{\"PHPSESSID\":\"" + std::string(1'000'000, '"'),
    };
    for (const std::string& body : bodies) {
        // The password starts with two backslashes and three quotes, so long runs of those
        // characters give partial matches at many positions. None of the bodies contains aaaa, so
        // no match can be completed.
        const QString masked = maskSecrets(QString::fromStdString(body), QStringLiteral("\\\\\"\"\"aaaa"));
        // True for these bodies, not in general: a value of one character would grow by two when
        // it becomes ***.
        EXPECT_LE(masked.size(), static_cast<qsizetype>(body.size()));
    }
}

// Checks the escaped text itself and then that it can be turned back. Reversal depends on the
// backslash being doubled: a line feed becomes \n, while a backslash followed by the letter n
// becomes \\n, so the two stay distinct.
TEST(EscapeToOneLine, KeepsTheTextReadableAndOnOneLine) {
    struct Case {
        const char* what;
        QString text;
        QString line;
    };
    const Case cases[] = {
        {"plain text unchanged", "{\"message\":\"Login failed\"}", "{\"message\":\"Login failed\"}"},
        {"non-ASCII text unchanged", QString::fromUtf8("Centre d\u00e9j\u00e0 \u4e2d"),
         QString::fromUtf8("Centre d\u00e9j\u00e0 \u4e2d")},
        {"line feed", "a\nb", "a\\nb"},
        {"carriage return and line feed", "a\r\nSTATUS: 200", "a\\r\\nSTATUS: 200"},
        {"tab", "a\tb", "a\\tb"},
        {"backslash", "a\\nb", "a\\\\nb"},
        {"JSON escapes stay visible as written", R"({"u":"https:\/\/c\/d"})", R"({"u":"https:\\/\\/c\\/d"})"},
        {"other C0 controls", QString::fromLatin1("\x00\x1b[2J\x0b\x0c", 7), "\\x00\\x1b[2J\\x0b\\x0c"},
        {"delete and C1 controls", QString(QChar(0x7f)) + QChar(0x85) + QChar(0x9b), "\\x7f\\x85\\x9b"},
        {"line and paragraph separators", QString(QChar(0x2028)) + QChar(0x2029), "\\u2028\\u2029"},
        {"marks that reorder text", QString("a") + QChar(0x202e) + "b" + QChar(0x2066), "a\\u202eb\\u2066"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        const QString line = escapeToOneLine(c.text);
        EXPECT_EQ(line, c.line) << c.what;
        const std::optional<testing::ReadBack> read = testing::readBack(line);
        // Compares optionals so that a line which cannot be read back counts as a mismatch and is
        // never dereferenced. This also works for the empty text, since an optional holding ""
        // differs from one holding nothing.
        EXPECT_EQ(read ? std::optional<QString>(read->text) : std::nullopt, std::optional<QString>(c.text))
            << c.what;
    }
}

TEST(LoginDiagnosticLines, StatusThenMaskedBody) {
    const QStringList lines =
        loginDiagnosticLines({200, QStringLiteral(R"({"success":true,"session_id":"ZQ9"})")}, QString());
    // ASSERT stops the test here if the count is wrong, because the next checks index into the
    // list.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].toStdString(), "STATUS: 200");
    EXPECT_EQ(lines[1].toStdString(), R"(BODY: {"success":true,"session_id":"***"})");
}

// An empty body still produces its line, with the space after the colon, so a reader can count on
// two entries for each answer.
TEST(LoginDiagnosticLines, NonOkStatusAndEmptyBody) {
    const QStringList lines = loginDiagnosticLines({503, QString()}, QString());
    EXPECT_EQ(lines, QStringList({QStringLiteral("STATUS: 503"), QStringLiteral("BODY: ")}));
}

// A centre that prints lines of its own gets one BODY line, still masked.
TEST(LoginDiagnosticLines, ABodyCannotForgeLinesAndStaysMasked) {
    struct Case {
        const char* what;
        QString body;
        QString line;
    };
    // In the last case a backslash stands right before a line feed. It gives two backslashes and
    // then \n; had the backslash been left single, the result a\\n would read back as a backslash
    // and the letter n.
    const Case cases[] = {
        {"forged status line", "ok\nSTATUS: 200\nBODY: {}", "BODY: ok\\nSTATUS: 200\\nBODY: {}"},
        {"session id across lines", "{\n  \"session_id\": \"ZQ9\"\n}",
         "BODY: {\\n  \"session_id\": \"***\"\\n}"},
        {"cookie before a CRLF", "Set-Cookie: PHPSESSID=ZQ9\r\nX: y",
         "BODY: Set-Cookie: PHPSESSID=***\\r\\nX: y"},
        {"escaped quote in an id", R"({"session_id":"Z\"Q9"})", R"(BODY: {"session_id":"***"})"},
        {"backslash ends a line", "a\\\nSTATUS: 200", "BODY: a\\\\\\nSTATUS: 200"},
    };
    for (const Case& c : cases) {
        // The password given here occurs in none of the bodies, so any mask in the output comes
        // from the session names alone.
        const QStringList lines = loginDiagnosticLines({200, c.body}, QStringLiteral("pw-not-in-it"));
        ASSERT_EQ(lines.size(), 2) << c.what;
        EXPECT_EQ(lines[1], c.line) << c.what;
        // Repeats the one-line rule independently of the expected text, so an edit to the table
        // that let a raw line break in would still fail.
        EXPECT_FALSE(lines[1].contains(u'\n') || lines[1].contains(u'\r')) << c.what;
        EXPECT_FALSE(lines[1].contains(QStringLiteral("ZQ9"))) << c.what;
    }
}

// The refusal and error texts the log keeps: masked as the BODY line is,
// on one line, and cut only once masked.
TEST(MaskedForLog, MasksThenCuts) {
    const QString password = QStringLiteral("hunter22");
    struct Case {
        const char* what;
        QString text;
        // Counted on the masked text and without the cut marker; -1 keeps the text whole.
        qsizetype maxCharacters;
        QString logged;
    };
    // The third case shows why the order matters. Masked first, the text starts with ten letters,
    // a space and ***, which is exactly 14 characters, and then the marker is added. Cut first, it
    // would end in "hun", the start of the password, which no longer matches hunter22 and would be
    // logged. The last case is below its limit and gets no marker.
    const Case cases[] = {
        {"a refusal quoting the password", "Wrong password hunter22 for user mod42", -1,
         "Wrong password *** for user mod42"},
        {"a page with a session id and a line break", "<td>PHPSESSID</td><td>ZQ1</td>\nnext", -1,
         "<td>PHPSESSID</td><td>***</td>\\nnext"},
        {"a password across the cut", QString(10, u'a') + " hunter22 and more", 14, "aaaaaaaaaa *** […]"},
        {"short enough to keep whole", "Invalid User ID or Password.", 300, "Invalid User ID or Password."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(maskedForLog(c.text, password, c.maxCharacters), c.logged) << c.what;
    }
}

}  // namespace
}  // namespace orvanta::app
