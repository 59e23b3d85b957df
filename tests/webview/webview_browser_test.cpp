// The real plug-in on the web engine, behind the dashboard screen, against
// real local HTTPS and HTTP servers.
#include <QFile>
#include <QJSEngine>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <unistd.h>

#include "engine_harness.h"
#include "orvanta/engine_api_linux.h"
#include "orvanta/webview_plugin.h"
#include "tls_test_server.h"
#include "web_test_server.h"

using orvanta::testing::EngineHarness;
using orvanta::testing::findNamed;
using orvanta::testing::WebTestServer;

namespace {

// The dashboard page: it reports what its own scripts can see of cookies.
// The pages carry their (empty) icon, so that the browser asks for no
// favicon after a case has finished.
constexpr char kDashboardPage[] = R"(<!doctype html>
<html><head><title>dashboard</title><link rel="icon" href="data:,"></head>
<body><p id="marker">dashboard</p>
<script>fetch('/report?seen=' + encodeURIComponent(document.cookie));</script>
</body></html>)";

std::optional<QByteArray> pageFor(const QString& path) {
    if (path.contains(QLatin1String("dashboard"))) {
        return QByteArray(kDashboardPage);
    }
    return QByteArray(R"(<!doctype html><link rel="icon" href="data:,"><p>elsewhere</p>)");
}

// The proxy every page goes through.
orvanta::testing::ConnectProxy* pagesProxy = nullptr;

// What the plug-in logged about page certificates, for the cases that look
// at how a certificate was judged.
QStringList& certificateLog() {
    static QStringList log;
    return log;
}
QtMessageHandler previousHandler = nullptr;
// Keeps a copy of the messages in the category orvanta.trust and hands every message, kept or not,
// to the earlier handler, so the normal test output stays complete.
void recordCertificateMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category != nullptr && qstrcmp(context.category, "orvanta.trust") == 0) {
        certificateLog().append(message);
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
}

}  // namespace

// Carries a script's answer from the JavaScript callback back to C++. The MEMBER properties let
// the callback assign both fields by name; they exist for the engine only through Q_OBJECT and the
// moc include at the end.
class ScriptResult : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant value MEMBER value)
    Q_PROPERTY(bool done MEMBER done)
public:
    QVariant value;
    // The callback in evaluate writes this after value, so once it is true the answer is already
    // in place, even if that answer is null or undefined.
    bool done = false;
};

class WebViewBrowserTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder_;
    // Its identity is made without an authority and is accepted through its pinned fingerprint. It
    // is the one started with HttpsAndHttp, since the cases about plain HTTP need a port that
    // would really take the request.
    WebTestServer servers_{pageFor};
    // Servers whose certificates come from the test's own authority, which
    // the policy trusts as the login's would, or from nobody.
    WebTestServer issued_{pageFor};
    WebTestServer expired_{pageFor};
    WebTestServer misnamed_{pageFor};
    WebTestServer stranger_{pageFor};
    EngineHarness harness_;

    QQuickItem* page() const { return harness_.currentPage(); }
    QString body() const { return QQmlProperty::read(page(), QStringLiteral("bodyState")).toString(); }
    QString dashboardUrl(const QString& path = QStringLiteral("/deep/path/dashboard.php")) const {
        return QStringLiteral("https://centre.test:%1%2").arg(servers_.httpsPort()).arg(path);
    }
    QQuickItem* pageItem() const {
        auto* display =
            qobject_cast<QQuickItem*>(findNamed(page(), QStringLiteral("dashboardBrowserDisplay")));
        return display && !display->childItems().isEmpty() ? display->childItems().first() : nullptr;
    }
    // Runs a script in the page the way a tester would from the console, or
    // in another of the page's script worlds.
    QVariant evaluate(const QString& script, std::optional<quint32> world = std::nullopt) {
        QQuickItem* view = pageItem();
        if (view == nullptr) {
            return QStringLiteral("<no page>");
        }
        QQmlEngine* engine = qmlEngine(view);
        auto* result = new ScriptResult;
        QJSValue box = engine->newQObject(result);
        QJSValue callback =
            engine
                ->evaluate(QStringLiteral(
                    "(function(box) { return function(r) { box.value = r; box.done = true; }; })"))
                .call({box});
        if (world) {
            QMetaObject::invokeMethod(view, "runJavaScript", Q_ARG(QString, script), Q_ARG(quint32, *world),
                                      Q_ARG(QJSValue, callback));
        } else {
            QMetaObject::invokeMethod(view, "runJavaScript", Q_ARG(QString, script),
                                      Q_ARG(QJSValue, callback));
        }
        for (int waited = 0; !result->done && waited < 10000; waited += 20) {
            QTest::qWait(20);
        }
        return result->done ? result->value : QVariant(QStringLiteral("<no answer>"));
    }
    bool pageIsLoaded() const { return pageItem() && !QQmlProperty::read(pageItem(), "loading").toBool(); }
    QString zoomLocked() {
        return evaluate(QStringLiteral("(function() { var e = new WheelEvent('wheel', {ctrlKey: true, "
                                       "cancelable: true, bubbles: true});"
                                       " document.body.dispatchEvent(e);"
                                       " return (document.querySelector('meta[name=viewport]') !== null) + "
                                       "',' + e.defaultPrevented; })()"))
            .toString();
    }
    void open(const QString& url, const QString& id, const QString& name) {
        servers_.clear();
        harness_.openDashboard(url, id, name, QStringLiteral("North"));
        QTRY_COMPARE(page()->objectName(), QStringLiteral("dashboardWebView"));
    }
    void click(const QString& objectName) {
        auto* button = qobject_cast<QQuickItem*>(findNamed(page(), objectName));
        QVERIFY(button);
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(harness_.view, Qt::LeftButton, {}, centre.toPoint());
    }
    QString seenPaths() const {
        QStringList paths;
        for (const auto& seen : servers_.requests()) {
            paths << seen.scheme + "://" + seen.host + seen.path;
        }
        return paths.join(u' ');
    }
    // A dashboard whose page has loaded, opened afresh for each case.
    void openLoadedDashboard() {
        open(dashboardUrl(), QStringLiteral("abc123"), QStringLiteral("PHPSESSID"));
        QTRY_VERIFY_WITH_TIMEOUT(!servers_.requestsFor("/report").empty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(pageIsLoaded(), 10000);
    }
    QString errorText() const {
        return QQmlProperty::read(findNamed(page(), "dashboardError"), "text").toString();
    }
    QString refusalNotice() const {
        QObject* notice = pageItem() ? findNamed(pageItem(), QStringLiteral("navigationRefusal")) : nullptr;
        if (notice == nullptr || !QQmlProperty::read(notice, "visible").toBool()) {
            return QString();
        }
        return QQmlProperty::read(findNamed(notice, QStringLiteral("navigationRefusalText")), "text")
            .toString();
    }
    void logOutToTheLoginScreen() {
        QPointer<QQuickItem> dashboard = page();
        click(QStringLiteral("logoutButton"));
        QTRY_VERIFY(dashboard.isNull());
        QCOMPARE(harness_.depth(), 1);
        QCOMPARE(page()->objectName(), QStringLiteral("loginScreen"));
    }
    void navigateTo(const QString& url) {
        QVERIFY(pageItem());
        pageItem()->setProperty("url", QUrl(url));
    }

private slots:
    // The servers start first, because the settings are built from their certificates. The
    // variables are all set before harness_.start() and the registration of the plug-in, so
    // nothing there can run with half of the trust settings.
    void initTestCase() {
        QVERIFY(folder_.isValid());
        orvanta::testing::CertificateRequest request;
        request.commonName = "centre.test";
        request.dnsNames = {"centre.test", "sub.centre.test"};
        const orvanta::testing::Credential identity = orvanta::testing::makeCredential(request);
        QVERIFY(servers_.start(identity, WebTestServer::Listeners::HttpsAndHttp));
        orvanta::testing::CertificateRequest authorityRequest;
        authorityRequest.commonName = "Orvanta browser test authority";
        authorityRequest.isAuthority = true;
        const orvanta::testing::Credential authority = orvanta::testing::makeCredential(authorityRequest);
        // Issues a certificate for one name from the test authority. By default it runs from -3600
        // to 86400. For expired.test notAfter is -3600, so notBefore moves back to -7200; a start
        // of -3600 would leave a period of no length.
        const auto leafFor = [&authority](const char* name, long notAfter = 24 * 3600) {
            orvanta::testing::CertificateRequest leaf;
            leaf.commonName = name;
            leaf.dnsNames = {name};
            leaf.notBefore = notAfter < 0 ? -7200 : -3600;
            leaf.notAfter = notAfter;
            return orvanta::testing::makeCredential(leaf, &authority);
        };
        orvanta::testing::CertificateRequest strangerRequest;
        strangerRequest.commonName = "stranger.test";
        strangerRequest.dnsNames = {"stranger.test"};
        QVERIFY(issued_.start(leafFor("trusted.test")));
        QVERIFY(expired_.start(leafFor("expired.test", -3600)));
        // The certificate is for other.test, but the case reaches this server as misnamed.test;
        // the resolver rule in main sends both names to the same address.
        QVERIFY(misnamed_.start(leafFor("other.test")));
        QVERIFY(stranger_.start(orvanta::testing::makeCredential(strangerRequest)));
        QFile authorityFile(folder_.filePath("authority.pem"));
        QVERIFY(authorityFile.open(QIODevice::WriteOnly));
        authorityFile.write(authority.pem());
        // Closing writes out what QFile still buffers, so the file is whole before its path is
        // given away.
        authorityFile.close();
        qputenv("ORVANTA_TEST_AUTHORITY_PEM", authorityFile.fileName().toUtf8());
        previousHandler = qInstallMessageHandler(recordCertificateMessages);
        // The page certificate is trusted only through the pin rule.
        qputenv("ORVANTA_SERVICE_HOST", "localhost");
        qputenv("ORVANTA_FALLBACK_HOSTS", "centre.test,sub.centre.test,localhost");
        qputenv("ORVANTA_PINNED_SHA256", identity.sha256Hex().toLatin1());
        QVERIFY(harness_.start());
        OrvantaBrowserBridgeRegisterWithRegistrar(harness_.registrar());
    }

    void cleanupTestCase() { harness_.stop(); }

    // First, before any browser has started in this process: as root with
    // the browser's sandbox on, the web engine would end the whole process
    // at its start. The dashboard reports the missing runtime instead, and
    // the client stays usable.
    void asRootWithTheSandboxOnTheDashboardReportsTheMissingRuntime() {
        if (geteuid() != 0) {
            QSKIP("only the superuser meets the sandbox's refusal");
        }
        const bool wasSet = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        open(dashboardUrl(), QStringLiteral("abc"), QStringLiteral("PHPSESSID"));
        QTRY_COMPARE_WITH_TIMEOUT(body(), QStringLiteral("error"), 10000);
        // Later cases start the browser, which as root needs this variable.
        if (wasSet) {
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        }
        QCOMPARE(QQmlProperty::read(findNamed(page(), "dashboardError"), "text").toString(),
                 QStringLiteral("Exception: WebView2 Runtime not installed"));
        // Reload brings no page even if the variable is back by now: the body stays at the error
        // and no request goes out. The pause gives a late request time to arrive, since a check
        // made at once would prove little.
        click(QStringLiteral("reloadButton"));
        QTest::qWait(300);
        QCOMPARE(body(), QStringLiteral("error"));
        QVERIFY(servers_.requests().empty());
        click(QStringLiteral("logoutButton"));
        QTRY_COMPARE(page()->objectName(), QStringLiteral("loginScreen"));
    }

    void theFirstDashboardRequestCarriesTheCookieAndScriptsCannotSeeIt() {
        const std::size_t tunnelsBefore = pagesProxy->targets().size();
        open(dashboardUrl(), QStringLiteral("abc123"), QStringLiteral("PHPSESSID"));
        QTRY_VERIFY2_WITH_TIMEOUT(
            !servers_.requestsFor("/deep/path/dashboard.php").empty(),
            qPrintable(body() + QStringLiteral(": ") +
                       QQmlProperty::read(findNamed(page(), "dashboardError"), "text").toString()),
            20000);
        QCOMPARE(body(), QStringLiteral("page"));
        const auto first = servers_.requestsFor("/deep/path/dashboard.php").front();
        QCOMPARE(first.cookie, QStringLiteral("PHPSESSID=abc123"));
        QTRY_VERIFY_WITH_TIMEOUT(!servers_.requestsFor("/report").empty(), 10000);
        QCOMPARE(servers_.requestsFor("/report").front().parameter("seen"), QString());
        // The page's own request to another path of the host carries it too.
        QCOMPARE(servers_.requestsFor("/report").front().cookie, QStringLiteral("PHPSESSID=abc123"));
        // The page went the login's way: through the proxy, which asked for
        // the credentials and got them.
        QVERIFY(pagesProxy->targets().size() > tunnelsBefore);
        QVERIFY(pagesProxy->challenges() > 0);
    }

    void thePageScriptLocksZoomUntilAReload() {
        openLoadedDashboard();
        QTRY_COMPARE_WITH_TIMEOUT(zoomLocked(), QStringLiteral("true,true"), 10000);
        servers_.clear();
        click(QStringLiteral("reloadButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!servers_.requestsFor("/deep/path/dashboard.php").empty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(pageIsLoaded(), 10000);
        // The marker shows that the dashboard document is back. Without this wait an empty
        // document would answer "false,false" as well, and the next check would pass for the wrong
        // reason.
        QTRY_COMPARE_WITH_TIMEOUT(evaluate("document.getElementById('marker') !== null"), QVariant(true),
                                  10000);
        QCOMPARE(zoomLocked(), QStringLiteral("false,false"));
        QCOMPARE(body(), QStringLiteral("page"));
    }

    // The client watches the page for screen readers from a script world of
    // its own: the page's scripts see no channel and no script of it.
    void theClientsObserverIsInvisibleToThePage() {
        openLoadedDashboard();
        QCOMPARE(evaluate(QStringLiteral("typeof qt + ',' + typeof QWebChannel")),
                 QVariant("undefined,undefined"));
        // In its own world the observer has its channel.
        constexpr quint32 kApplicationWorld = 1;
        QTRY_COMPARE_WITH_TIMEOUT(
            evaluate(QStringLiteral("typeof qt.webChannelTransport + ',' + typeof QWebChannel"),
                     kApplicationWorld),
            QVariant("object,function"), 10000);
    }

    // Run as a test of its own (webview.unresponsive_page): it waits out the
    // heartbeat's limit.
    void aPageThatStopsRespondingIsToldAndReloadBringsItBack() {
        if (!qEnvironmentVariableIsSet("ORVANTA_TEST_UNRESPONSIVE_PAGE")) {
            QSKIP("run on its own as webview.unresponsive_page");
        }
        openLoadedDashboard();
        QObject* state = findNamed(page(), QStringLiteral("dashboardState"));
        const auto notice = [state] {
            return QQmlProperty::read(state, QStringLiteral("pageNotice")).toString();
        };
        QCOMPARE(notice(), QString());
        evaluate(QStringLiteral("setTimeout(function() { for (;;) {} }, 0)"));
        QTRY_COMPARE_WITH_TIMEOUT(
            notice(), QStringLiteral("The page is not responding. To load it again, press Reload."), 35000);
        QCOMPARE(body(), QStringLiteral("page"));
        servers_.clear();
        click(QStringLiteral("reloadButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!servers_.requestsFor("/deep/path/dashboard.php").empty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(pageIsLoaded(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(evaluate("document.getElementById('marker') !== null"), QVariant(true),
                                  10000);
        QCOMPARE(notice(), QString());
        // The page came back with the session it had.
        QVERIFY(servers_.requestsFor("/deep/path/dashboard.php").front().cookie.contains("PHPSESSID=abc123"));
    }

    // Both rows expect an empty cookie. The host sub.centre.test gets none because the cookie is
    // host-only, although the same server and certificate answer for that name; localhost is a
    // different host altogether.
    void theCookieGoesToEveryPathOfItsHostOverHttpsOnly_data() {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("cookie");
        QTest::newRow("a subdomain of the host") << "https"
                                                 << "sub.centre.test"
                                                 << "/elsewhere"
                                                 << "";
        QTest::newRow("another host") << "https"
                                      << "localhost"
                                      << "/elsewhere"
                                      << "";
    }
    void theCookieGoesToEveryPathOfItsHostOverHttpsOnly() {
        QFETCH(QString, scheme);
        QFETCH(QString, host);
        QFETCH(QString, path);
        QFETCH(QString, cookie);
        openLoadedDashboard();
        servers_.clear();
        const int port = scheme == "https" ? servers_.httpsPort() : servers_.httpPort();
        navigateTo(QStringLiteral("%1://%2:%3%4").arg(scheme, host).arg(port).arg(path));
        // The request is waited for first, so the empty cookie is read from a page that was really
        // asked for and not from a load that failed.
        QTRY_VERIFY2_WITH_TIMEOUT(!servers_.requestsFor(path).empty(), qPrintable(seenPaths()), 10000);
        const auto seen = servers_.requestsFor(path).front();
        QCOMPARE(seen.scheme, scheme);
        QCOMPARE(seen.cookie, cookie);
    }

    void logoutLeavesOneLoginScreenAndTheNextDashboardHasOnlyItsOwnCookie() {
        // This is the dashboard that the last row of the case before left open; the case does not
        // open one of its own to log out from.
        QPointer<QQuickItem> dashboard = page();
        click(QStringLiteral("logoutButton"));
        QTRY_VERIFY(dashboard.isNull());
        QCOMPARE(harness_.depth(), 1);
        QCOMPARE(page()->objectName(), QStringLiteral("loginScreen"));

        // The cookie has a new name on purpose: if the earlier PHPSESSID had survived the logout,
        // the header would hold two cookies and not equal SID=xyz789.
        open(dashboardUrl(QStringLiteral("/second/dashboard.php")), QStringLiteral("xyz789"),
             QStringLiteral("SID"));
        QTRY_VERIFY_WITH_TIMEOUT(!servers_.requestsFor("/second/dashboard.php").empty(), 20000);
        QCOMPARE(servers_.requestsFor("/second/dashboard.php").front().cookie, QStringLiteral("SID=xyz789"));
        // The page's own report comes later; it must not land in the next case.
        QTRY_VERIFY_WITH_TIMEOUT(!servers_.requestsFor("/report").empty(), 10000);
    }

    // What the browser would drop or alter without a word is refused before
    // it is stored, with a text that does not repeat the session id; what it
    // takes loads with exactly that cookie.
    void aCookieTheBrowserWouldNotStoreEndsTheStartWithItsText_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("loads");
        // The name has 9 characters and the id 4087, and the equals sign is not counted. One
        // character more makes 4097, which is refused.
        const QString longest(4087, u'k');  // with "PHPSESSID": 4096 bytes
        QTest::newRow("the longest id loads") << longest << true;
        QTest::newRow("one character more") << longest + "k" << false;
        QTest::newRow("a space inside loads") << QStringLiteral("ab cd") << true;
        QTest::newRow("a space at the start") << QStringLiteral(" abcd") << false;
        QTest::newRow("a space at the end") << QStringLiteral("abcd ") << false;
        QTest::newRow("a tab inside") << QStringLiteral("ab\tcd") << false;
    }
    void aCookieTheBrowserWouldNotStoreEndsTheStartWithItsText() {
        QFETCH(QString, id);
        QFETCH(bool, loads);
        open(dashboardUrl(), id, QStringLiteral("PHPSESSID"));
        if (loads) {
            QTRY_VERIFY2_WITH_TIMEOUT(!servers_.requestsFor("/deep/path/dashboard.php").empty(),
                                      qPrintable(body() + ": " + errorText()), 20000);
            QCOMPARE(servers_.requestsFor("/deep/path/dashboard.php").front().cookie,
                     QStringLiteral("PHPSESSID=") + id);
            QCOMPARE(body(), QStringLiteral("page"));
            QTRY_VERIFY_WITH_TIMEOUT(!servers_.requestsFor("/report").empty(), 10000);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(body(), QStringLiteral("error"), 20000);
            QVERIFY(errorText().contains(QStringLiteral("cookie")));
            // Looks for a trace of the id in the message. Trimming first catches a text that
            // quotes " abcd" as "abcd", and comparing only 8 characters catches a long id that was
            // cut short.
            QVERIFY2(!errorText().contains(id.trimmed().left(8)), qPrintable(errorText()));
            // Nothing signals that no request is coming, so the check waits a little before it
            // looks.
            QTest::qWait(300);
            QVERIFY2(servers_.requests().empty(), qPrintable(seenPaths()));
        }
        logOutToTheLoginScreen();
    }

    // The session cookie is Secure: a dashboard address that is not HTTPS
    // ends the start before the cookie is stored and before any request,
    // also on the loopback, where the browser would send a Secure cookie
    // over plain HTTP.
    void aPlainHttpDashboardIsRefusedBeforeAnyRequest_data() {
        QTest::addColumn<QString>("host");
        QTest::newRow("a named host") << "centre.test";
        QTest::newRow("the loopback by name") << "localhost";
        QTest::newRow("the loopback address") << "127.0.0.1";
    }
    void aPlainHttpDashboardIsRefusedBeforeAnyRequest() {
        QFETCH(QString, host);
        // The HTTP listener really runs on this port, so an attempt to open the page would be
        // recorded and fail the check below.
        const QString url = QStringLiteral("http://%1:%2/dashboard.php").arg(host).arg(servers_.httpPort());
        open(url, QStringLiteral("abc123"), QStringLiteral("PHPSESSID"));
        QTRY_COMPARE_WITH_TIMEOUT(body(), QStringLiteral("error"), 20000);
        QCOMPARE(errorText(), QStringLiteral("A page that is not an HTTPS address was not opened: "
                                             "the dashboard opens pages over HTTPS only."));
        QTest::qWait(500);
        QVERIFY2(servers_.requests().empty(), qPrintable(seenPaths()));
        logOutToTheLoginScreen();
    }

    // The page's own way out to plain HTTP is refused in the browser: the
    // dashboard stays, the moderator is told, and the server sees nothing.
    void thePagesOwnNavigationToPlainHttpIsRefused_data() {
        // The way the navigation starts: by a script, by a clicked link, or, for any other value,
        // by setting the view's url from the client's side. The HTTPS link is the counterpart that
        // must get through; without it, a browser that opened nothing at all would not be noticed.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("opens");
        QTest::newRow("script to HTTP on the host") << "script"
                                                    << "http"
                                                    << "centre.test" << false;
        QTest::newRow("link to HTTP on the loopback") << "link"
                                                      << "http"
                                                      << "localhost" << false;
        QTest::newRow("link to HTTPS on the host opens") << "link"
                                                         << "https"
                                                         << "centre.test" << true;
        QTest::newRow("the client's own load of HTTP") << "typed"
                                                       << "http"
                                                       << "centre.test" << false;
    }
    void thePagesOwnNavigationToPlainHttpIsRefused() {
        QFETCH(QString, how);
        QFETCH(QString, scheme);
        QFETCH(QString, host);
        QFETCH(bool, opens);
        openLoadedDashboard();
        // Emptied only now, with the dashboard's own requests already in, so that an empty record
        // later means the refused navigation sent nothing.
        servers_.clear();
        const int port = scheme == "https" ? servers_.httpsPort() : servers_.httpPort();
        const QString target = QStringLiteral("%1://%2:%3/plain").arg(scheme, host).arg(port);
        if (how == "script") {
            evaluate(QStringLiteral("location.href = '%1'; 1").arg(target));
        } else if (how == "link") {
            evaluate(QStringLiteral("(function() { var a = document.createElement('a'); a.href = '%1';"
                                    " document.body.appendChild(a); a.click(); return 1; })()")
                         .arg(target));
        } else {
            navigateTo(target);
        }
        if (opens) {
            QTRY_VERIFY_WITH_TIMEOUT(!servers_.requestsFor("/plain").empty(), 10000);
            QCOMPARE(servers_.requestsFor("/plain").front().cookie, QStringLiteral("PHPSESSID=abc123"));
            QCOMPARE(refusalNotice(), QString());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(refusalNotice(),
                                      QStringLiteral("A page that is not an HTTPS address was not opened: "
                                                     "the dashboard opens pages over HTTPS only."),
                                      10000);
            QTest::qWait(500);
            QVERIFY2(servers_.requests().empty(), qPrintable(seenPaths()));
            // The page served for /plain has no marker, so finding it proves that the old document
            // is still in place.
            QCOMPARE(evaluate("document.getElementById('marker') !== null"), QVariant(true));
            QCOMPARE(body(), QStringLiteral("page"));
            // The notice stays until another page has opened.
            navigateTo(dashboardUrl(QStringLiteral("/elsewhere")));
            QTRY_VERIFY_WITH_TIMEOUT(!servers_.requestsFor("/elsewhere").empty(), 10000);
            QTRY_COMPARE_WITH_TIMEOUT(refusalNotice(), QString(), 10000);
        }
        logOutToTheLoginScreen();
    }

    void aUrlWithoutHostFailsBeforeAnyRequest() {
        // A relative address, with neither a scheme nor a host that the cookie could be bound to.
        open(QStringLiteral("dashboard.php"), QStringLiteral("abc"), QStringLiteral("PHPSESSID"));
        QTRY_COMPARE_WITH_TIMEOUT(body(), QStringLiteral("error"), 10000);
        QTest::qWait(200);
        QVERIFY2(servers_.requests().empty(), qPrintable(seenPaths()));
    }

    // The browser refuses each of these by its own store; the login's trust
    // policy then decides on the chain the server presented, with the words
    // the login uses for the same certificate.
    void aPageCertificateIsJudgedByTheLoginsRules_data() {
        // An index into the array in the case below: 0 is servers_, 1 issued_, 2 expired_, 3
        // misnamed_ and 4 stranger_. Reordering that array changes what each row tests.
        QTest::addColumn<int>("server");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("reason");
        QTest::newRow("issued by the authority the login trusts")
            << 1 << "trusted.test" << true << "validated against the trusted roots";
        QTest::newRow("pinned for a fallback host")
            << 0 << "centre.test" << true << "pinned for the fallback host centre.test";
        QTest::newRow("expired") << 2 << "expired.test" << false << "The certificate has expired";
        QTest::newRow("naming another host")
            << 3 << "misnamed.test" << false << "the certificate names other.test, not misnamed.test";
        QTest::newRow("self-signed and not pinned") << 4 << "stranger.test" << false
                                                    << "The certificate is self-signed, and untrusted; "
                                                       "stranger.test is not one of the fallback hosts";
    }
    void aPageCertificateIsJudgedByTheLoginsRules() {
        QFETCH(int, server);
        QFETCH(QString, host);
        QFETCH(bool, accepted);
        QFETCH(QString, reason);
        WebTestServer* const servers[] = {&servers_, &issued_, &expired_, &misnamed_, &stranger_};
        WebTestServer& target = *servers[server];
        // open() empties only servers_, and nothing else empties the log; messages left from the
        // previous row would upset the count of one at the end.
        target.clear();
        certificateLog().clear();
        const QString path = QStringLiteral("/judged/dashboard.php");
        open(QStringLiteral("https://%1:%2%3").arg(host).arg(target.httpsPort()).arg(path),
             QStringLiteral("abc"), QStringLiteral("PHPSESSID"));
        // The start of the expected message. For trusted.test it ends in "accepted: ", and the
        // row's reason must then appear in the same line, so the right verdict for the wrong
        // reason does not count.
        const QString verdict =
            QStringLiteral("The certificate of %1 for a page was %2")
                .arg(host, accepted ? QStringLiteral("accepted: ") : QStringLiteral("refused"));
        const auto logged = [&] {
            for (const QString& line : certificateLog()) {
                if (line.startsWith(verdict) && line.contains(reason)) {
                    return true;
                }
            }
            return false;
        };
        // The verdict has to come first: for a refused certificate, an empty request record means
        // something only once the judgement has been made.
        QTRY_VERIFY2_WITH_TIMEOUT(logged(), qPrintable(certificateLog().join(u'\n')), 20000);
        if (accepted) {
            QTRY_VERIFY_WITH_TIMEOUT(!target.requestsFor(path).empty(), 20000);
        } else {
            // Refused in the handshake: the server never saw a request.
            QVERIFY(target.requestsFor(path).empty());
        }
        // One load, one judgement: a second message fails the row, even if it says the same.
        QCOMPARE(certificateLog().size(), 1);
    }

    void aMissingWebEngineIsTheMissingRuntimeException() {
        // The web engine takes the location of its helper process from this variable. The path
        // leads into the test's own folder, where nothing of that name is written.
        qputenv("QTWEBENGINEPROCESS_PATH", folder_.filePath("absent").toUtf8());
        open(dashboardUrl(), QStringLiteral("abc"), QStringLiteral("PHPSESSID"));
        QTRY_COMPARE_WITH_TIMEOUT(body(), QStringLiteral("error"), 10000);
        qunsetenv("QTWEBENGINEPROCESS_PATH");
        // The same text as in the sandbox case: the dashboard shows both failures as a missing
        // runtime.
        QCOMPARE(QQmlProperty::read(findNamed(page(), "dashboardError"), "text").toString(),
                 QStringLiteral("Exception: WebView2 Runtime not installed"));
    }
};

int main(int argc, char** argv) {
    // Names that are not the loopback's own, so the browser applies the
    // ordinary rules for secure cookies, reached at the local servers
    // through a proxy, which the pages take as the login does: from
    // https_proxy, with its credentials (the browser takes no resolver
    // rules from outside).
    static orvanta::testing::ConnectProxy proxy(orvanta::testing::ConnectProxy::Protocol::HttpConnect,
                                                QByteArrayLiteral("127.0.0.1"),
                                                QByteArrayLiteral("moderator:s3cret"));
    pagesProxy = &proxy;
    qputenv("https_proxy",
            QByteArray("http://moderator:s3cret@127.0.0.1:") + QByteArray::number(proxy.port()));
    OrvantaEnginePrepareProcess();
    WebViewBrowserTest test;
    const int status = QTest::qExec(&test, argc, argv);
    // The web engine is not torn down at exit: ending here is what a closed
    // window does too.
    std::fflush(nullptr);
    std::_Exit(status);
}

#include "webview_browser_test.moc"
