// The login action behind LOGIN, with the login exchange faked: what is sent,
// what each answer of the service ends in (the "Failed" dialog's message or
// the hand-off to the dashboard), the busy flag, the diagnostic lines, and a
// screen that goes while the exchange runs.
#include <QGuiApplication>
#include <QMetaProperty>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "dashboard/dashboard_web_view_state.h"
#include "screen_harness.h"

using namespace orvanta::app;
using namespace orvanta::app::testing;

namespace {

// In the dash-separated form that discover() is given; the row that sends it expects the same
// text, unchanged, in the mac_address field.
const QString kAddress = QStringLiteral("00-1A-2B-3C-4D-5E");

// Bodies are written as raw literals; a function (not the string macro) keeps
// the meta-object compiler's preprocessor away from them.
QString json(const char* text) {
    return QString::fromUtf8(text);
}

// How discovery ends before the login, in the MAC panel's words.
enum class Discovery { Address, Interim, NotFound, Error, Literal };

// Brings the MAC panel to the wanted end by steering the fake process runner; literal is used for
// Discovery::Literal alone. It does not wait for the screen to take the result in, so the caller
// has to watch macLoading() before going on.
void endDiscovery(ScreenHarness& screen, Discovery discovery, const QString& literal = {}) {
    switch (discovery) {
        case Discovery::Address:
            screen.discover(kAddress);
            break;
        case Discovery::Literal:
            screen.discover(literal);
            break;
        case Discovery::NotFound:
            // The run itself ends normally but with an empty listing, so there is no adapter to
            // take an address from. This differs from fail() below, where the program never
            // starts.
            screen.runner.finish(ProcessOutcome{0, QString()});
            break;
        case Discovery::Error:
            screen.runner.fail();
            break;
        // Nothing is released, so FakeProcessRunner::run stays suspended and the panel keeps its
        // interim text. A caller that waited for macLoading() to drop would run into its timeout.
        case Discovery::Interim:
            break;
    }
}

// Fills the fields as a moderator types them.
void typeCredentials(ScreenHarness& screen, const QString& userId, const QString& password) {
    // An empty text leaves the field untouched. A text made of spaces is not empty and is typed,
    // which the rows about blank credentials depend on.
    if (!userId.isEmpty()) {
        screen.typeInto(screen.byAccessibleName(QStringLiteral("User ID")), userId);
    }
    if (!password.isEmpty()) {
        screen.typeInto(screen.byAccessibleName(QStringLiteral("Password")), password);
    }
}

// What a finished login ended in.
struct Outcome {
    // Still false, together with an empty handoff, when neither end came within the waiting time.
    bool dialog = false;
    QString message;
    QStringList handoff;  // dashboardUrl, sessionId, sessionName, centerName
};

// Waits up to five seconds, with the event loop running, until a dialog is open or a hand-off has
// been made. A timeout gives back a default Outcome, which answerEndsInDialogOrHandoff accepts in
// neither direction: a refusal needs the dialog, and a success needs the four values.
Outcome waitForOutcome(ScreenHarness& screen) {
    Outcome outcome;
    if (!QTest::qWaitFor([&] { return screen.errorDialog() != nullptr || !screen.handoffs.isEmpty(); },
                         5000)) {
        return outcome;
    }
    // Both ends are read, not just the one that ended the wait, so a login that handed over a
    // session and opened a dialog as well is caught by the caller.
    if (QObject* dialog = screen.errorDialog()) {
        outcome.dialog = true;
        // The dialog is known here only as a QObject, so its message is read by property name. A
        // renamed property would give an empty text instead of a compile error.
        outcome.message = dialog->property("message").toString();
    }
    if (!screen.handoffs.isEmpty()) {
        const SessionHandoff& session = screen.handoffs.first();
        outcome.handoff = {session.dashboardUrl, session.sessionId, session.sessionName, session.centerName};
    }
    return outcome;
}

// Keeps the order in which waitForOutcome fills Outcome::handoff, so the two lists can be compared
// directly. All four are plain texts, and a swapped pair would show only as a failing row.
QStringList handoff(const QString& url, const QString& id, const QString& name, const QString& centre) {
    return {url, id, name, centre};
}

// Every property of every object QML can reach from `root` (children, visual
// children and objects held in properties), declared or dynamic, whose value
// is a text containing `needle`, as "class.property".
QStringList propertiesHolding(QObject* root, const QString& needle) {
    QStringList found;
    // Objects already walked. The graph has cycles, for instance a child's parent property leading
    // back to its parent, and without this set the walk would not end.
    QSet<QObject*> seen;
    // Declared before inspect and assigned after it, because the two call each other. The lambda
    // inspect holds a reference to this variable, so it must not run before the assignment further
    // down.
    std::function<void(QObject*)> visit;
    const std::function<void(QObject*, const QString&, const QVariant&)> inspect =
        [&](QObject* owner, const QString& name, const QVariant& value) {
            // The flag test limits this branch to types that are themselves pointers to a QObject
            // class, whatever else the variant system could convert. A null pointer may still pass
            // and is dropped in visit.
            if (value.canConvert<QObject*>() &&
                value.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
                visit(value.value<QObject*>());
            } else if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
                // Maps and lists are opened item by item, to any depth, and a match inside one is
                // reported under the property that holds the container.
                for (const QVariant& item : value.toMap()) {
                    inspect(owner, name, item);
                }
            } else if (value.metaType() == QMetaType::fromType<QVariantList>()) {
                for (const QVariant& item : value.toList()) {
                    inspect(owner, name, item);
                }
            } else if (value.toString().contains(needle)) {
                found << QStringLiteral("%1.%2").arg(QString::fromLatin1(owner->metaObject()->className()),
                                                     name);
            }
        };
    visit = [&](QObject* object) {
        // Object properties that are not set arrive as null.
        if (object == nullptr || seen.contains(object)) {
            return;
        }
        // Marked before its properties are read, not afterwards, so that a property leading back
        // to this object finds it already seen.
        seen.insert(object);
        const QMetaObject* type = object->metaObject();
        // Starting at zero takes in the properties inherited from the base classes as well as
        // those of the object's own class.
        for (int i = 0; i < type->propertyCount(); ++i) {
            const QMetaProperty property = type->property(i);
            inspect(object, QString::fromLatin1(property.name()), property.read(object));
        }
        // Properties added at run time are not part of the meta-object, so the loop above does not
        // meet them.
        for (const QByteArray& name : object->dynamicPropertyNames()) {
            inspect(object, QString::fromLatin1(name), object->property(name.constData()));
        }
        // An item's visual children need not be its QObject children, because the visual parent
        // and the owner can differ. Both trees are walked, and the set of seen objects absorbs the
        // overlap.
        if (auto* item = qobject_cast<QQuickItem*>(object)) {
            for (QQuickItem* child : item->childItems()) {
                visit(child);
            }
        }
        for (QObject* child : object->children()) {
            visit(child);
        }
    };
    visit(root);
    return found;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared; a slot with a _data partner runs
// once for each row of that partner's table. Each run builds its own ScreenHarness and the class
// has no fields, so no row depends on an earlier one.
class LoginActionTest : public QObject {
    Q_OBJECT

private slots:
    void checksInputsBeforeSending_data();
    void checksInputsBeforeSending();
    void answerEndsInDialogOrHandoff_data();
    void answerEndsInDialogOrHandoff();
    void diagnosticLinesHideSecrets_data();
    void diagnosticLinesHideSecrets();
    void screenGoneWhileExchangeRuns_data();
    void screenGoneWhileExchangeRuns();
    void successReplacesLoginWithDashboardInShell();
    void sessionIdReachesNoQmlObject();
    void loginIsPreparedOncePerScreenWhenTypingBegins();
};

// An empty sent list marks a row that must be refused with message; a filled one holds the user
// id, the password and the MAC text in that order, and its message stays empty.
void LoginActionTest::checksInputsBeforeSending_data() {
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("password");
    // The enum travels as an int, a type the test tables already know, and is cast back in the
    // test.
    QTest::addColumn<int>("discovery");
    QTest::addColumn<QString>("macLiteral");
    // Either the dialog's message (nothing sent), or the three fields sent.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("sent");

    // The text used for a running discovery, for a missing adapter and for a panel text containing
    // "Required": the user sees one message for all three.
    const QString refusedMac = QStringLiteral("MAC Address is not found");
    const QString enterBoth = QStringLiteral("Enter User ID / Password");
    const auto address = static_cast<int>(Discovery::Address);

    // The bare literals become QString values when they are streamed into the row, matching the
    // QString columns.
    QTest::newRow("user id of spaces only") << "   "
                                            << "secret" << address << QString() << enterBoth << QStringList();
    QTest::newRow("password of spaces only") << "mod-1"
                                             << "    " << address << QString() << enterBoth << QStringList();
    QTest::newRow("both empty") << ""
                                << "" << address << QString() << enterBoth << QStringList();
    // Both checks would fail here, as the user id is empty and discovery is still running. The
    // expected message names the credentials, which fixes the order of the checks.
    QTest::newRow("credentials checked before the MAC")
        << ""
        << "secret" << static_cast<int>(Discovery::Interim) << QString() << enterBoth << QStringList();
    QTest::newRow("discovery still running")
        << "mod-1"
        << "secret" << static_cast<int>(Discovery::Interim) << QString() << refusedMac << QStringList();
    QTest::newRow("no adapter found")
        << "mod-1"
        << "secret" << static_cast<int>(Discovery::NotFound) << QString() << refusedMac << QStringList();
    // The panel's text decides, not the way discovery ended: a finished run whose text contains
    // "Required" is refused.
    QTest::newRow("text with Required") << "mod-1"
                                        << "secret" << static_cast<int>(Discovery::Literal)
                                        << QStringLiteral("MAC Required") << refusedMac << QStringList();
    // A discovery that could not start leaves "MAC Error" in the panel. That text is not one of
    // the refused ones, so it goes out in the mac_address field like an address.
    QTest::newRow("MAC Error is sent as it is") << "mod-1"
                                                << "secret" << static_cast<int>(Discovery::Error) << QString()
                                                << QString() << QStringList{"mod-1", "secret", "MAC Error"};
    // The search for a refused text is case-sensitive, so this lower-case wording passes and is
    // sent unchanged.
    QTest::newRow("lower-case marker is not refused")
        << "mod-1"
        << "secret" << static_cast<int>(Discovery::Literal) << QStringLiteral("mac not found") << QString()
        << QStringList{"mod-1", "secret", "mac not found"};
    // Trimming takes only the outer spaces: "  mod 1 " becomes "mod 1" and " pass word  " becomes
    // "pass word", each keeping the space inside.
    QTest::newRow("both trimmed at their ends")
        << "  mod 1 "
        << " pass word  " << address << QString() << QString() << QStringList{"mod 1", "pass word", kAddress};
}

void LoginActionTest::checksInputsBeforeSending() {
    QFETCH(QString, userId);
    QFETCH(QString, password);
    QFETCH(int, discovery);
    QFETCH(QString, macLiteral);
    QFETCH(QString, message);
    QFETCH(QStringList, sent);

    ScreenHarness screen;
    endDiscovery(screen, static_cast<Discovery>(discovery), macLiteral);
    // The interim rows are left out because their discovery never ends, and the wait would fail
    // them.
    if (static_cast<Discovery>(discovery) != Discovery::Interim) {
        QTRY_VERIFY(!screen.state()->macLoading());
    }
    typeCredentials(screen, userId, password);
    // Accepted rows get a 500 so that they end in an error dialog too, and the single wait below
    // serves both kinds of row. With no answer given, the fake exchange would hold the call
    // instead.
    screen.exchange.answerWith(ApiResult{500, QStringLiteral("down")});
    // Connected before the click, so that a change made while the click is being handled is
    // counted as well.
    QSignalSpy busyChanges(screen.state(), &LoginScreenState::loadingChanged);
    screen.click(screen.byAccessibleName(QStringLiteral("LOGIN")));
    QTRY_VERIFY(screen.errorDialog());

    if (sent.isEmpty()) {
        QCOMPARE(screen.errorMessage(), message);
        // The fake records a call before it does anything else, so an empty list shows that
        // postLogin was never reached.
        QCOMPARE(screen.exchange.calls.size(), 0);
        QVERIFY(screen.printed.isEmpty());
        // Refused before the busy flag: it never went up.
        QCOMPARE(busyChanges.size(), 0);
        return;
    }
    // From here on the row was accepted. The dialog it ended in is the one for the 500 above, so
    // its message is not compared with the row's.
    QCOMPARE(screen.exchange.calls.size(), 1);
    const FakeLoginExchange::Call& call = screen.exchange.calls.first();
    QCOMPARE(call.url, QUrl(kLoginEndpoint));
    const FormFields expected{{QStringLiteral("user_id"), sent[0]},
                              {QStringLiteral("password"), sent[1]},
                              {QStringLiteral("mac_address"), sent[2]}};
    QCOMPARE(call.fields, expected);
}

// Each row pairs an answer with the one end it must have. An empty handoff list means that a
// dialog is expected, a filled one that a session is handed over and no dialog opens. The rows
// follow the decisions in turn: the status, readable JSON, an object, the success test, the
// failure message, and then each field of the session.
void LoginActionTest::answerEndsInDialogOrHandoff_data() {
    QTest::addColumn<qint64>("status");
    QTest::addColumn<QString>("body");
    // A transport failure instead of an answer, when not empty.
    QTest::addColumn<QString>("exchangeError");
    QTest::addColumn<QString>("message");
    // The message only has to start with `message` (a parser's own words follow).
    QTest::addColumn<bool>("messageIsPrefix");
    QTest::addColumn<QStringList>("handoff");

    const QString D = kDefaultDashboardUrl;
    const QString missing = QStringLiteral("Login succeeded but server did not return a session id.");
    const QString failed = QStringLiteral("Login Failed");
    const QString apiError = QStringLiteral("API Error:\n");
    // Adds a row that must end in a dialog with exactly this message. The message may itself be
    // empty, since the empty handoff list is what tells the test to expect a refusal.
    auto fails = [&](const char* row, qint64 status, const QString& body, const QString& message) {
        QTest::newRow(row) << status << body << QString() << message << false << QStringList();
    };
    // Adds a row that must hand over these four values; the status is fixed at 200 because no
    // other status can succeed.
    auto succeeds = [&](const char* row, const QString& body, const QStringList& values) {
        // The cast matters: a streamed value must have exactly the type of its column, and a plain
        // 200 is an int, not a qint64. In the lambda above the parameter type already sees to
        // that.
        QTest::newRow(row) << qint64(200) << body << QString() << QString() << false << values;
    };

    // Anything but exactly 200 is a server error with the whole body.
    const QString html = QStringLiteral("<html><body><h1>Not Found</h1>\n<p>nope</p></body></html>");
    fails("404 html page", 404, html, "Server Error: 404\n" + html);
    fails("500", 500, QStringLiteral("Internal error"), QStringLiteral("Server Error: 500\nInternal error"));
    fails("201 even with a success body", 201, json(R"({"success":true,"session_id":"s1"})"),
          QStringLiteral("Server Error: 201\n{\"success\":true,\"session_id\":\"s1\"}"));
    // With nothing to append after the prefix, the message ends in the line break itself; it is
    // not trimmed away.
    fails("204 empty body ends in the line break", 204, QString(), QStringLiteral("Server Error: 204\n"));

    // 200 that is not JSON is the parser's error.
    QTest::newRow("200 html page") << qint64(200) << html << QString() << apiError << true << QStringList();
    // An empty 200 body is an unreadable document, not an object without members, so it gives the
    // API error and not "Login Failed".
    QTest::newRow("200 empty body") << qint64(200) << QString() << QString() << apiError << true
                                    << QStringList();
    QTest::newRow("200 truncated json") << qint64(200) << json(R"({"success":true,"session_id":"s)")
                                        << QString() << apiError << true << QStringList();
    // The 0 and the empty body only fill their columns; with exchangeError set, the test makes the
    // fake throw and never uses them.
    QTest::newRow("transport failure")
        << qint64(0) << QString() << QStringLiteral("Connection refused")
        << QStringLiteral("API Error:\nConnection refused") << false << QStringList();

    // Only an object can succeed.
    fails("json array", 200, json(R"([{"success":true}])"), failed);
    fails("json true", 200, QStringLiteral("true"), failed);
    fails("json number 1", 200, QStringLiteral("1"), failed);
    fails("json string", 200, json(R"("success")"), failed);

    // Success test: exact JSON values only.
    fails("success as the string true", 200, json(R"({"success":"true","session_id":"s1"})"), failed);
    fails("success as the string 1", 200, json(R"({"success":"1","session_id":"s1"})"), failed);
    fails("status as the string true", 200, json(R"({"status":"true","session_id":"s1"})"), failed);
    fails("status Success in another case", 200, json(R"({"status":"Success","session_id":"s1"})"), failed);
    fails("success 2", 200, json(R"({"success":2,"session_id":"s1"})"), failed);
    succeeds("status success", json(R"({"status":"success","session_id":"s1"})"),
             handoff(D, "s1", "PHPSESSID", "Center"));
    succeeds("status true", json(R"({"status":true,"session_id":"s1"})"),
             handoff(D, "s1", "PHPSESSID", "Center"));
    // Written with a fraction, 1.0 is a floating-point number to the parser, yet it equals 1 and
    // counts as a yes. The row with success 2 shows that other non-zero numbers do not.
    succeeds("success 1.0", json(R"({"success":1.0,"session_id":"s1"})"),
             handoff(D, "s1", "PHPSESSID", "Center"));
    succeeds("success 1", json(R"({"success":1,"session_id":"s1"})"),
             handoff(D, "s1", "PHPSESSID", "Center"));

    // The failure message.
    fails("message first", 200, json(R"({"success":"true","message":"M","error":"E"})"), "M");
    fails("error second", 200, json(R"({"success":false,"error":"Bound to another PC"})"),
          "Bound to another PC");
    fails("null message counts as missing", 200, json(R"({"success":false,"message":null,"error":"E"})"),
          "E");
    // An empty message is present, so "E" is not looked at. The dialog must still open, which the
    // test checks separately from its text.
    fails("empty message shown empty", 200, json(R"({"success":false,"message":"","error":"E"})"), "");
    fails("numeric message in digits", 200, json(R"({"success":false,"message":42})"), "42");
    fails("no message at all", 200, json(R"({"success":false})"), failed);

    // The session identifier.
    succeeds("null session_id falls to PHPSESSID",
             json(R"({"success":true,"session_id":null,"PHPSESSID":"p1"})"),
             handoff(D, "p1", "PHPSESSID", "Center"));
    // The search ends at the first member that is present and not null. The empty session_id is
    // that member, so "p1" is never considered and the login counts as having no session.
    fails("empty session_id ends the search", 200,
          json(R"({"success":true,"session_id":"","PHPSESSID":"p1"})"), missing);
    fails("no session id", 200, json(R"({"success":true,"center_name":"North"})"), missing);
    succeeds("session id only in data", json(R"({"success":true,"data":{"session_id":"d1"}})"),
             handoff(D, "d1", "PHPSESSID", "Center"));
    // Thirteen digits do not fit a 32-bit integer, and a double printed with the usual six
    // significant digits would read 1.23457e+12. The row demands every digit.
    succeeds("numeric session id in decimal", json(R"({"success":true,"session_id":1234567890123})"),
             handoff(D, "1234567890123", "PHPSESSID", "Center"));

    // The cookie's name.
    succeeds("session name given", json(R"({"success":true,"session_id":"s1","session_name":"SID"})"),
             handoff(D, "s1", "SID", "Center"));
    // The cookie's name treats empty like missing and takes the default, unlike the centre's name,
    // whose empty value is kept.
    succeeds("empty session name", json(R"({"success":true,"session_id":"s1","session_name":""})"),
             handoff(D, "s1", "PHPSESSID", "Center"));

    // The dashboard URL.
    succeeds("dashboard url at the top",
             json(R"({"success":true,"session_id":"s1","dashboard_url":"https://c.test/d?x=1"})"),
             handoff("https://c.test/d?x=1", "s1", "PHPSESSID", "Center"));
    succeeds("dashboard url in data",
             json(R"({"success":true,"session_id":"s1","data":{"dashboard_url":"https://c.test/in"}})"),
             handoff("https://c.test/in", "s1", "PHPSESSID", "Center"));
    // A null at the top would let the search go on into data, but an empty text ends it, and the
    // default URL is then used instead of the one in data.
    succeeds(
        "empty top dashboard url gives the default, data unread",
        json(
            R"({"success":true,"session_id":"s1","dashboard_url":"","data":{"dashboard_url":"https://c.test/in"}})"),
        handoff(D, "s1", "PHPSESSID", "Center"));

    // The centre's name, by its four choices.
    succeeds("moderator name only", json(R"({"success":true,"session_id":"s1","moderator_name":"Ana"})"),
             handoff(D, "s1", "PHPSESSID", "Ana"));
    succeeds("center name before moderator name",
             json(R"({"success":true,"session_id":"s1","center_name":"North","moderator_name":"Ana"})"),
             handoff(D, "s1", "PHPSESSID", "North"));
    // The body lists center_name first, so the result "N" comes from the order of the choices and
    // not from the order of the members.
    succeeds("data name before data center name",
             json(R"({"success":true,"session_id":"s1","data":{"center_name":"C","name":"N"}})"),
             handoff(D, "s1", "PHPSESSID", "N"));
    succeeds("data center name last",
             json(R"({"success":true,"session_id":"s1","data":{"center_name":"C"}})"),
             handoff(D, "s1", "PHPSESSID", "C"));
    succeeds("empty center name kept empty",
             json(R"({"success":true,"session_id":"s1","center_name":"","moderator_name":"Ana"})"),
             handoff(D, "s1", "PHPSESSID", ""));
    succeeds("boolean name as a word", json(R"({"success":true,"session_id":"s1","center_name":false})"),
             handoff(D, "s1", "PHPSESSID", "false"));

    // data that is no object is an empty object.
    fails("data as an array hides its session id", 200,
          json(R"({"success":true,"data":[{"session_id":"d1"}]})"), missing);
    // The text inside data looks like an object naming the centre "X", but a string is not parsed
    // a second time, so the centre stays at its default.
    succeeds("data as a string",
             json(R"({"success":true,"session_id":"s1","data":"{\"center_name\":\"X\"}"})"),
             handoff(D, "s1", "PHPSESSID", "Center"));
}

void LoginActionTest::answerEndsInDialogOrHandoff() {
    QFETCH(qint64, status);
    QFETCH(QString, body);
    QFETCH(QString, exchangeError);
    QFETCH(QString, message);
    QFETCH(bool, messageIsPrefix);
    QFETCH(QStringList, handoff);

    // Built anew for each row, so the exchange's calls, the hand-offs and the printed lines all
    // start empty.
    ScreenHarness screen;
    screen.discover(kAddress);
    // The click must wait for discovery to end; while it still runs, the login would be refused
    // over the MAC address and the row's answer would never be asked for.
    QTRY_VERIFY(!screen.state()->macLoading());
    typeCredentials(screen, QStringLiteral("mod-1"), QStringLiteral("secret"));
    // Either branch also stops the fake from holding calls, so postLogin finishes without waiting
    // and the whole login can run through on one click.
    if (exchangeError.isEmpty()) {
        screen.exchange.answerWith(ApiResult{status, body});
    } else {
        screen.exchange.throwWith(exchangeError.toStdString());
    }
    QSignalSpy busyChanges(screen.state(), &LoginScreenState::loadingChanged);
    screen.click(screen.byAccessibleName(QStringLiteral("LOGIN")));

    const Outcome outcome = waitForOutcome(screen);
    if (handoff.isEmpty()) {
        QVERIFY2(outcome.dialog, "no dialog opened");
        if (messageIsPrefix) {
            // The size comparison requires something after the prefix. A bare "API Error:" and
            // line break, with no reason behind it, would satisfy startsWith alone.
            const bool parserWordsFollow =
                outcome.message.startsWith(message) && outcome.message.size() > message.size();
            QVERIFY2(parserWordsFollow, qPrintable(outcome.message));
        } else {
            QCOMPARE(outcome.message, message);
        }
        QCOMPARE(screen.handoffs.size(), 0);
        // Counted as well as found, because a second dialog behind the first would not show in the
        // message.
        QCOMPARE(screen.openErrorDialogCount(), 1);
    } else {
        QVERIFY2(!outcome.dialog, qPrintable(outcome.message));
        QCOMPARE(screen.handoffs.size(), 1);
        QCOMPARE(outcome.handoff, handoff);
    }
    // The busy flag went up and came down again, on every path.
    QCOMPARE(busyChanges.size(), 2);
    // The count above says that the flag changed twice; this confirms that it rests at false, and
    // the next line that the button can be pressed again.
    QVERIFY(!screen.state()->loading());
    QVERIFY(screen.byAccessibleName(QStringLiteral("LOGIN"))->isEnabled());
    // One click makes one request, and no kind of answer, a transport failure included, leads to a
    // second attempt.
    QCOMPARE(screen.exchange.calls.size(), 1);
}

void LoginActionTest::diagnosticLinesHideSecrets_data() {
    QTest::addColumn<qint64>("status");
    QTest::addColumn<QString>("body");

    // The same id stands in all three places where an answer may carry it, the one nested in data
    // included, so hiding only the first one would fail the row.
    QTest::newRow("success") << qint64(200)
                             << json(R"({"success":true,"session_id":"SID-7f3a9c","PHPSESSID":"SID-7f3a9c",)"
                                     R"("data":{"session_id":"SID-7f3a9c"}})");
    // This id is a bare number with no quotes round it, so hiding quoted values alone would not be
    // enough.
    QTest::newRow("numeric id") << qint64(200) << json(R"({"success":true,"session_id":73519246})");
    // This body is not JSON, so the id has to be found in plain text. It appears in two spellings:
    // after an equals sign, and in quotes after a colon.
    QTest::newRow("server error page echoing the id")
        << qint64(500) << QStringLiteral("<html>PHPSESSID=SID-7f3a9c; session_id: \"SID-7f3a9c\"</html>");
    // Carries no secret at all; the row makes sure that an ordinary refusal is still printed in a
    // useful form.
    QTest::newRow("refusal") << qint64(200) << json(R"({"success":false,"message":"Wrong password"})");
}

void LoginActionTest::diagnosticLinesHideSecrets() {
    QFETCH(qint64, status);
    QFETCH(QString, body);
    const QString password = QStringLiteral("pw-Secret-91");

    ScreenHarness screen;
    screen.discover(kAddress);
    QTRY_VERIFY(!screen.state()->macLoading());
    typeCredentials(screen, QStringLiteral("mod-1"), password);
    screen.exchange.answerWith(ApiResult{status, body});
    screen.click(screen.byAccessibleName(QStringLiteral("LOGIN")));
    // The outcome itself is not examined. The rows end in both ways, and the wait only makes sure
    // that the login is over before the printed lines are read.
    waitForOutcome(screen);

    // One line for the status and one for the body, in that order; with the first row printed[0]
    // is "STATUS: 200".
    QCOMPARE(screen.printed.size(), 2);
    QCOMPARE(screen.printed[0], QStringLiteral("STATUS: ") + QString::number(status));
    QVERIFY(screen.printed[1].startsWith(QStringLiteral("BODY: ")));
    // The const view keeps the loop from detaching, and so copying, the shared list.
    for (const QString& line : std::as_const(screen.printed)) {
        // Both ids and the password are looked for in both lines of every row, whichever of them
        // the row's body contained.
        QVERIFY2(!line.contains(QStringLiteral("SID-7f3a9c")), qPrintable(line));
        QVERIFY2(!line.contains(QStringLiteral("73519246")), qPrintable(line));
        QVERIFY2(!line.contains(password), qPrintable(line));
    }
    // The rest of the body is still there to diagnose from.
    QVERIFY(screen.printed[1].contains(status == 500 ? QStringLiteral("<html>") : QStringLiteral("success")));
}

// The different ways an exchange can end, each of which would normally open a dialog or hand over
// a session on the screen that asked.
void LoginActionTest::screenGoneWhileExchangeRuns_data() {
    QTest::addColumn<qint64>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("exchangeError");

    QTest::newRow("success") << qint64(200) << json(R"({"success":true,"session_id":"s1"})") << QString();
    QTest::newRow("refusal") << qint64(200) << json(R"({"success":false,"message":"No"})") << QString();
    QTest::newRow("server error") << qint64(500) << QStringLiteral("down") << QString();
    QTest::newRow("not json") << qint64(200) << QStringLiteral("<html>") << QString();
    QTest::newRow("transport failure") << qint64(0) << QString() << QStringLiteral("Connection refused");
}

void LoginActionTest::screenGoneWhileExchangeRuns() {
    QFETCH(qint64, status);
    QFETCH(QString, body);
    QFETCH(QString, exchangeError);

    ScreenHarness shell(kShellUrl);
    shell.discover(kAddress);
    // The state is tested for null first, because the shell may not have its login screen ready at
    // the first attempts.
    QTRY_VERIFY(shell.state() && !shell.state()->macLoading());
    typeCredentials(shell, QStringLiteral("mod-1"), QStringLiteral("secret"));
    // A QPointer becomes null when its object is destroyed, which is how the test can tell that
    // the old screen has really gone.
    QPointer<LoginScreenState> first = shell.state();
    shell.click(shell.byAccessibleName(QStringLiteral("LOGIN")));
    // No answer has been given, so the fake holds the call. That keeps the login unfinished while
    // the screen is taken away.
    QCOMPARE(shell.exchange.waiting, 1);
    QVERIFY(first->loading());

    // The shell shows a fresh login screen; the first one is disposed of.
    shell.navigator().logoutToLogin();
    // The old state has to be destroyed before the answer is released; otherwise the rows would
    // test an ordinary login instead of one that outlives its screen.
    QTRY_VERIFY(!first);
    QTRY_VERIFY(shell.state());
    QPointer<LoginScreenState> second = shell.state();
    // Connected before the release, so that even a brief rise of the new screen's busy flag is
    // recorded.
    QSignalSpy secondBusyChanges(second.data(), &LoginScreenState::loadingChanged);

    if (exchangeError.isEmpty()) {
        shell.exchange.release(ApiResult{status, body});
    } else {
        shell.exchange.releaseWithError(exchangeError.toStdString());
    }
    // The counter drops when the held call resumes, so from here on the answer has been taken up.
    QTRY_COMPARE(shell.exchange.waiting, 0);
    // That nothing happens cannot be waited for as a condition, so late effects, such as a dialog
    // opened from the event loop, get a fixed time to appear.
    QTest::qWait(100);
    QVERIFY(!shell.errorDialog());
    QCOMPARE(shell.handoffs.size(), 0);
    // The new screen is untouched by the old screen's login.
    QVERIFY(second);
    QVERIFY(!second->loading());
    QCOMPARE(secondBusyChanges.size(), 0);
    // The state found in the shell is still the second one, so the late answer did not cause
    // another change of screen.
    QCOMPARE(shell.state(), second.data());
    // The diagnostics belong to the exchange, which did give a result.
    QCOMPARE(shell.printed.size(), exchangeError.isEmpty() ? 2 : 0);
}

void LoginActionTest::successReplacesLoginWithDashboardInShell() {
    ScreenHarness shell(kShellUrl);
    shell.discover(kAddress);
    QTRY_VERIFY(shell.state() && !shell.state()->macLoading());
    typeCredentials(shell, QStringLiteral("mod-1"), QStringLiteral("secret"));
    shell.exchange.answerWith(ApiResult{
        200,
        json(
            R"({"success":true,"session_id":"s1","session_name":"SID","center_name":"North","dashboard_url":"https://c.test/d"})")});
    // Guarded because the login state is destroyed once the dashboard takes its place, while the
    // lambda below and the later wait still refer to it.
    QPointer<LoginScreenState> login = shell.state();
    QList<bool> loadingSeen;
    // The values are recorded, not merely counted, so that the order can be checked at the end.
    connect(login.data(), &LoginScreenState::loadingChanged, this,
            [&] { loadingSeen.append(login ? login->loading() : false); });
    shell.click(shell.byAccessibleName(QStringLiteral("LOGIN")));

    QQuickItem* dashboard = nullptr;
    // The assignment inside the condition is repeated at every attempt, so dashboard holds the
    // item found by the successful one. The extra parentheses mark the assignment as intended.
    QTRY_VERIFY((dashboard = shell.byObjectName(QStringLiteral("dashboardWebView"))));
    // The session reached the dashboard's state in C++; QML shows the centre.
    auto* dashboardState = dashboard->findChild<DashboardWebViewState*>(QStringLiteral("dashboardState"));
    // Stops the test here when the state is missing, since the lines below dereference it.
    QVERIFY(dashboardState);
    QCOMPARE(dashboardState->session().dashboardUrl, QStringLiteral("https://c.test/d"));
    QCOMPARE(dashboardState->session().sessionId, QStringLiteral("s1"));
    QCOMPARE(dashboardState->session().sessionName, QStringLiteral("SID"));
    QCOMPARE(dashboard->property("centerName").toString(), QStringLiteral("North"));
    // The login page is replaced, not covered, and its busy flag came down
    // before it went.
    QTRY_VERIFY(!login);
    // The parentheses keep the comma inside the braces from being read as a separator between
    // macro arguments.
    QCOMPARE(loadingSeen, (QList<bool>{true, false}));
    QQuickItem* navigator = shell.byObjectName(QStringLiteral("navigator"));
    // A depth of 2 would mean that the dashboard had been pushed on top of a login page still
    // alive beneath it.
    QCOMPARE(navigator->property("depth").toInt(), 1);
    QVERIFY(!shell.errorDialog());
}

void LoginActionTest::sessionIdReachesNoQmlObject() {
    // Long and unusual, so that a match in some property cannot be a coincidence.
    const QString sessionId = QStringLiteral("7f3c9e1a-session-id-b2d4");
    const QString centre = QStringLiteral("Northfield Examination Centre");
    ScreenHarness shell(kShellUrl);
    shell.discover(kAddress);
    QTRY_VERIFY(shell.state() && !shell.state()->macLoading());
    typeCredentials(shell, QStringLiteral("mod-1"), QStringLiteral("secret"));
    // Passing both texts to one arg() call replaces %1 and %2 together, so nothing inside the
    // first value can be taken for a placeholder.
    shell.exchange.answerWith(ApiResult{
        200, QStringLiteral(R"({"success":true,"session_id":"%1","session_name":"SID","center_name":"%2",)"
                            R"("dashboard_url":"https://c.test/d"})")
                 .arg(sessionId, centre)});
    shell.click(shell.byAccessibleName(QStringLiteral("LOGIN")));
    QQuickItem* dashboard = nullptr;
    QTRY_VERIFY((dashboard = shell.byObjectName(QStringLiteral("dashboardWebView"))));
    // The walk is to cover the shell as it stands after the login, so the replaced screen must
    // have gone first.
    QTRY_VERIFY(!shell.loginScreen());
    // Waiting for the page to settle on its final state also brings the values set on the way
    // there within the walk's reach.
    QTRY_COMPARE(dashboard->property("bodyState").toString(), QStringLiteral("error"));

    // The walk finds what QML does hold (the centre's name, shown in the
    // title), but not the session id, which only the state keeps in C++.
    QVERIFY(!propertiesHolding(shell.view().rootObject(), centre).isEmpty());
    QCOMPARE(propertiesHolding(shell.view().rootObject(), sessionId), QStringList());
    // Starting at the window's content item also reaches items placed beside the root object and
    // not below it.
    QCOMPARE(propertiesHolding(shell.view().contentItem(), sessionId), QStringList());
    auto* dashboardState = dashboard->findChild<DashboardWebViewState*>(QStringLiteral("dashboardState"));
    QVERIFY(dashboardState);
    // The id did arrive in the C++ state. Without this check the two empty results above could
    // simply mean that it had been lost on the way.
    QCOMPARE(dashboardState->session().sessionId, sessionId);
}

void LoginActionTest::loginIsPreparedOncePerScreenWhenTypingBegins() {
    ScreenHarness shell(kShellUrl);
    shell.discover(kAddress);
    QTRY_VERIFY(shell.state() && !shell.state()->macLoading());
    // Nothing typed yet: an idle login screen prepares nothing.
    QTest::qWait(20);
    // The short wait before this gives a preparation started from the event loop the chance to
    // show itself.
    QCOMPARE(shell.loginPreparations, 0);
    // The first key, even a space, starts it; nothing after asks again.
    shell.typeInto(shell.byAccessibleName(QStringLiteral("User ID")), QStringLiteral(" "));
    // A lone space would not pass as a user id, but it does count as the beginning of typing.
    QCOMPARE(shell.loginPreparations, 1);
    typeCredentials(shell, QStringLiteral("mod-1"), QStringLiteral("secret"));
    shell.exchange.answerWith(ApiResult{200, json(R"({"success":false,"message":"No"})")});
    shell.click(shell.byAccessibleName(QStringLiteral("LOGIN")));
    QTRY_VERIFY(shell.errorDialog());
    // By now both fields have been typed into and a login has been refused, and the count still
    // stands at one.
    QCOMPARE(shell.loginPreparations, 1);

    // A fresh login screen, after a log-out, asks again once typing begins.
    shell.navigator().logoutToLogin();
    // The old screen's user id field holds typed text, so an empty one shows that the state now
    // found belongs to the fresh screen.
    QTRY_VERIFY(shell.state() && shell.state()->userIdController()->text().isEmpty());
    QCOMPARE(shell.loginPreparations, 1);
    // The password field is used this time; with the user id above, this shows that typing in
    // either field starts the preparation.
    shell.typeInto(shell.byAccessibleName(QStringLiteral("Password")), QStringLiteral("s"));
    // The counter belongs to the harness and runs across screens, so two means one preparation for
    // each of them.
    QCOMPARE(shell.loginPreparations, 2);
}

int main(int argc, char** argv) {
    // Runs ahead of the QGuiApplication constructor, so that whatever it sets up is in place when
    // Qt starts; keep this order.
    prepareScreenTests();
    QGuiApplication app(argc, argv);
    LoginActionTest test;
    // The result is the number of failed tests, so an exit code of zero tells the caller that
    // every row passed.
    return QTest::qExec(&test, argc, argv);
}

#include "login_action_test.moc"
