// The dashboard screen's start sequence, failures, removal and title-bar
// actions, with the real engine and a stand-in browser plug-in.
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "dashboard/dashboard_rules.h"
#include "engine_harness.h"
#include "fake_web_view.h"
#include "orvanta/engine_api_linux.h"

using orvanta::testing::EngineHarness;
using orvanta::testing::FakeService;
using orvanta::testing::findNamed;

namespace {

const QString kUrl = QStringLiteral("https://centre.example:8443/center/dashboard.php?x=1");

}  // namespace

class DashboardScreenTest : public QObject {
    Q_OBJECT

private:
    EngineHarness harness_;
    FakeService* service_ = nullptr;
    std::vector<std::unique_ptr<FakeService>> services_;

    QQuickItem* page() const { return harness_.currentPage(); }
    QString body() const { return QQmlProperty::read(page(), QStringLiteral("bodyState")).toString(); }
    QString errorText() const {
        return QQmlProperty::read(findNamed(page(), QStringLiteral("dashboardError")), QStringLiteral("text"))
            .toString();
    }
    int callCount() const { return service_->journal->calls.size(); }
    QStringList callsSince(int from) const { return service_->journal->calls.mid(from); }

    void open(const QString& url = kUrl) {
        harness_.openDashboard(url, QStringLiteral("s3cr3t"), QStringLiteral("PHPSESSID"),
                               QStringLiteral("North"));
        QTRY_COMPARE(page()->objectName(), QStringLiteral("dashboardWebView"));
    }
    void answerUntil(const QString& operation) {
        for (;;) {
            QTRY_VERIFY(!service_->nextHeld().isEmpty());
            if (service_->nextHeld() == operation) {
                return;
            }
            service_->answerNext();
        }
    }
    void click(const QString& objectName) {
        auto* button = qobject_cast<QQuickItem*>(findNamed(page(), objectName));
        QVERIFY(button);
        QVERIFY(button->isEnabled());
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(harness_.view, Qt::LeftButton, {}, centre.toPoint());
    }
    void logout() {
        QPointer<QQuickItem> dashboard = page();
        click(QStringLiteral("logoutButton"));
        QTRY_VERIFY(dashboard.isNull());
    }

private slots:
    void initTestCase() {
        QVERIFY(harness_.start());
        services_.push_back(std::make_unique<FakeService>());
        service_ = services_.back().get();
        service_->registerWith(harness_.registrar());
    }

    void init() {
        service_->version = QStringLiteral("1.0");
        service_->browserProblem.reset();
        service_->heldVersions.clear();
    }

    void cleanup() {
        if (page() && page()->objectName() == QStringLiteral("dashboardWebView")) {
            logout();
        }
    }

    void cleanupTestCase() { harness_.stop(); }

    void startShowsTheBrowserBeforeThePageAndSetsTheSessionCookie() {
        open();
        const int from = callCount() - 1;
        QCOMPARE(body(), QStringLiteral("progress"));
        QCOMPARE(
            QQmlProperty::read(findNamed(page(), QStringLiteral("dashboardTitle")), QStringLiteral("text")),
            QVariant(QStringLiteral("North")));
        answerUntil(QStringLiteral("setCookie"));
        QCOMPARE(body(), QStringLiteral("progress"));
        const auto& cookie = service_->journal->cookies.back();
        QCOMPARE(cookie.name, QStringLiteral("PHPSESSID"));
        QCOMPARE(cookie.value, QStringLiteral("s3cr3t"));
        QCOMPARE(cookie.domain, QStringLiteral("centre.example"));
        QCOMPARE(cookie.path, QStringLiteral("/"));
        QVERIFY(!cookie.expiry.has_value());
        QVERIFY(cookie.secure);
        QVERIFY(cookie.httpOnly);
        QCOMPARE(cookie.sameSite, orvanta::webview::SameSite::Lax);
        service_->answerNext();
        answerUntil(QStringLiteral("loadUrl"));
        QCOMPARE(body(), QStringLiteral("page"));
        QCOMPARE(service_->journal->urls.back(), kUrl);
        auto* display = findNamed(page(), QStringLiteral("dashboardBrowserDisplay"));
        QVERIFY(display);
        QCOMPARE(QQmlProperty::read(display, QStringLiteral("filterQuality")).toString(),
                 QStringLiteral("none"));
        QVERIFY(QQmlProperty::read(display, QStringLiteral("controller")).value<QObject*>() != nullptr);
        service_->answerNext();
        answerUntil(QStringLiteral("runScript"));
        QCOMPARE(service_->journal->scripts.back(), orvanta::app::dashboardPageScript());
        service_->answerNext();
        QTest::qWait(20);
        QCOMPARE(callsSince(from),
                 QStringList({"version", "initialize", "setCookie", "loadUrl", "runScript"}));
        QCOMPARE(body(), QStringLiteral("page"));
    }

    void aFailedStepShowsItsTextAndEndsTheStart_data() {
        QTest::addColumn<QString>("failingStep");
        QTest::addColumn<QString>("bodyBefore");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("version query") << "version"
                                       << "progress" << QStringList{"version"};
        QTest::newRow("initialise") << "initialize"
                                    << "progress" << QStringList{"version", "initialize"};
        QTest::newRow("set cookie") << "setCookie"
                                    << "progress" << QStringList{"version", "initialize", "setCookie"};
        QTest::newRow("load replaces the shown browser")
            << "loadUrl"
            << "page" << QStringList{"version", "initialize", "setCookie", "loadUrl"};
        QTest::newRow("page script replaces the shown browser")
            << "runScript"
            << "page" << QStringList{"version", "initialize", "setCookie", "loadUrl", "runScript"};
    }
    void aFailedStepShowsItsTextAndEndsTheStart() {
        QFETCH(QString, failingStep);
        QFETCH(QString, bodyBefore);
        QFETCH(QStringList, calls);
        const int from = callCount();
        open();
        answerUntil(failingStep);
        QCOMPARE(body(), bodyBefore);
        service_->answerNext(QStringLiteral("the browser said no"));
        QTRY_COMPARE(body(), QStringLiteral("error"));
        QCOMPARE(errorText(), QStringLiteral("the browser said no"));
        QTest::qWait(20);
        QCOMPARE(callsSince(from), calls);
        QVERIFY(!findNamed(page(), QStringLiteral("dashboardBrowserDisplay")));
    }

    void removalWhileWaitingEndsTheStartQuietly_data() {
        QTest::addColumn<QString>("pendingStep");
        QTest::newRow("during the version query") << "version";
        QTest::newRow("during initialise") << "initialize";
        QTest::newRow("during set cookie") << "setCookie";
        QTest::newRow("during load") << "loadUrl";
    }
    void removalWhileWaitingEndsTheStartQuietly() {
        QFETCH(QString, pendingStep);
        open();
        answerUntil(pendingStep);
        QPointer<QObject> state = findNamed(page(), QStringLiteral("dashboardState"));
        QSignalSpy readySpy(state.data(), SIGNAL(readyChanged()));
        QSignalSpy errorSpy(state.data(), SIGNAL(errorChanged()));
        const int from = callCount();
        logout();
        QVERIFY(state.isNull());
        // The answer the screen waited for comes after it has gone.
        if (service_->nextHeld() == QStringLiteral("version")) {
            service_->answerNext();
        }
        QTest::qWait(50);
        QCOMPARE(callsSince(from), QStringList{"release"});
        QCOMPARE(readySpy.count(), 0);
        QCOMPARE(errorSpy.count(), 0);
        QCOMPARE(harness_.depth(), 1);
        QCOMPARE(page()->objectName(), QStringLiteral("loginScreen"));
    }

    void missingRuntimeIsAnExceptionAndAnEmptyVersionIsPresent_data() {
        QTest::addColumn<std::optional<QString>>("version");
        QTest::addColumn<QString>("nextCall");
        QTest::newRow("no runtime") << std::optional<QString>() << QString();
        QTest::newRow("empty version text")
            << std::optional<QString>(QString()) << QStringLiteral("initialize");
    }
    void missingRuntimeIsAnExceptionAndAnEmptyVersionIsPresent() {
        QFETCH(std::optional<QString>, version);
        QFETCH(QString, nextCall);
        service_->version = version;
        open();
        answerUntil(QStringLiteral("version"));
        service_->answerNext();
        if (nextCall.isEmpty()) {
            QTRY_COMPARE(body(), QStringLiteral("error"));
            QCOMPARE(errorText(), QStringLiteral("Exception: WebView2 Runtime not installed"));
            QVERIFY(!service_->controllers.back()->initialized);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not initialised"));
            click(QStringLiteral("reloadButton"));
            QTest::qWait(50);
            QCOMPARE(errorText(), QStringLiteral("Exception: WebView2 Runtime not installed"));
        } else {
            QTRY_COMPARE(service_->nextHeld(), nextCall);
            QCOMPARE(body(), QStringLiteral("progress"));
        }
    }

    void theReasonForNoRuntimeShowsBeneathTheException() {
        const QString reason = QStringLiteral("The web engine cannot start as root with its sandbox on.");
        service_->version.reset();
        service_->browserProblem = reason;
        open();
        answerUntil(QStringLiteral("version"));
        service_->answerNext();
        QTRY_COMPARE(body(), QStringLiteral("error"));
        QCOMPARE(errorText(), QStringLiteral("Exception: WebView2 Runtime not installed"));
        auto* reasonLabel =
            qobject_cast<QQuickItem*>(findNamed(page(), QStringLiteral("dashboardErrorReason")));
        QVERIFY(reasonLabel);
        QVERIFY(reasonLabel->isVisible());
        QCOMPARE(QQmlProperty::read(reasonLabel, QStringLiteral("text")).toString(), reason);
        auto* errorLabel = qobject_cast<QQuickItem*>(findNamed(page(), QStringLiteral("dashboardError")));
        QVERIFY(reasonLabel->y() >= errorLabel->y() + errorLabel->height());
    }

    void showThePage() {
        open();
        answerUntil(QStringLiteral("runScript"));
        service_->answerNext();
        QTRY_COMPARE(body(), QStringLiteral("page"));
    }
    QString notice() const {
        return QQmlProperty::read(findNamed(page(), QStringLiteral("dashboardState")),
                                  QStringLiteral("pageNotice"))
            .toString();
    }
    QQuickItem* item(const QString& objectName) const {
        return qobject_cast<QQuickItem*>(findNamed(page(), objectName));
    }
    bool hasActiveFocus(const QString& objectName) const {
        QQuickItem* control = item(objectName);
        return control && control->hasActiveFocus();
    }

    // The page's browser fails: the screen says so in plain words, loads the
    // page again once without being asked, and after that through Reload;
    // never by a script, which a dead page would not run. A notice that asks
    // for Reload puts the keyboard there.
    void aFailingPageIsLoadedAgainOnceThenByReload() {
        using Kind = orvanta::webview::PageFault::Kind;
        showThePage();
        auto controller = service_->controllers.back();
        QVERIFY(controller->faultHandler);
        QQuickItem* noticeBar = item(QStringLiteral("pageNotice"));
        QVERIFY(noticeBar);
        QVERIFY(!noticeBar->isVisible());

        int from = callCount();
        controller->faultHandler({Kind::ProcessEnded, QStringLiteral("The process crashed (code 9).")});
        QCOMPARE(callsSince(from), QStringList{"reloadPage"});
        QVERIFY(notice().startsWith(QStringLiteral("The page stopped working and was loaded again.")));
        QVERIFY(!notice().contains(QStringLiteral("code 9")));
        QVERIFY(noticeBar->isVisible());

        from = callCount();
        item(QStringLiteral("logoutButton"))->forceActiveFocus();
        controller->faultHandler({Kind::ProcessEnded, QStringLiteral("The process crashed again.")});
        QTest::qWait(20);
        QCOMPARE(callsSince(from), QStringList());
        QCOMPARE(notice(), QStringLiteral("The page stopped working again. To load it again, press Reload."));
        QVERIFY(hasActiveFocus(QStringLiteral("reloadButton")));
        QTest::keyClick(harness_.view, Qt::Key_Space);
        QTRY_COMPARE(callsSince(from), QStringList{"reloadPage"});
        QCOMPARE(notice(), QString());

        from = callCount();
        controller->faultHandler({Kind::NotResponding, QStringLiteral("The page has not responded.")});
        QTest::qWait(20);
        QCOMPARE(callsSince(from), QStringList());
        QCOMPARE(notice(), QStringLiteral("The page is not responding. To load it again, press Reload."));
        controller->faultHandler({Kind::RespondingAgain, QString()});
        QCOMPARE(notice(), QString());
        click(QStringLiteral("reloadButton"));
        QTRY_COMPARE(callsSince(from), QStringList{"runScript"});
        service_->answerNext();
    }

    // The notice takes room above the page instead of covering its top, and
    // goes by its button or by Escape; the keyboard then stays on Reload.
    void theNoticePushesThePageDownAndIsDismissed() {
        using Kind = orvanta::webview::PageFault::Kind;
        showThePage();
        auto controller = service_->controllers.back();
        QQuickItem* browser = item(QStringLiteral("dashboardBrowser"));
        QQuickItem* noticeBar = item(QStringLiteral("pageNotice"));
        const qreal pageTop = browser->mapToScene(QPointF()).y();
        controller->faultHandler({Kind::NotResponding, QStringLiteral("stuck")});
        QTRY_VERIFY(noticeBar->isVisible());
        QTRY_COMPARE(browser->mapToScene(QPointF()).y(), pageTop + noticeBar->height());
        QVERIFY(noticeBar->mapToScene(QPointF(0, noticeBar->height())).y() <=
                browser->mapToScene(QPointF()).y());

        // Escape, with the keyboard on the title bar.
        QVERIFY(hasActiveFocus(QStringLiteral("reloadButton")));
        QTest::keyClick(harness_.view, Qt::Key_Escape);
        QCOMPARE(notice(), QString());
        QTRY_COMPARE(browser->mapToScene(QPointF()).y(), pageTop);

        // Its button, reached by Tab after log out.
        controller->faultHandler({Kind::NotResponding, QStringLiteral("stuck")});
        QTRY_VERIFY(noticeBar->isVisible());
        QTest::keyClick(harness_.view, Qt::Key_Tab);
        QTest::keyClick(harness_.view, Qt::Key_Tab);
        QVERIFY(hasActiveFocus(QStringLiteral("pageNoticeDismiss")));
        QTest::keyClick(harness_.view, Qt::Key_Return);
        QCOMPARE(notice(), QString());
        QVERIFY(hasActiveFocus(QStringLiteral("reloadButton")));

        // And by the mouse.
        controller->faultHandler({Kind::NotResponding, QStringLiteral("stuck")});
        QTRY_VERIFY(noticeBar->isVisible());
        click(QStringLiteral("pageNoticeDismiss"));
        QCOMPARE(notice(), QString());
    }

    // F5 and Ctrl+R are the Reload button's action; while a load is under
    // way (which the reload script would wait for) they go through the
    // browser, which stops that load and begins it again, as does a load
    // that took too long.
    void keysReloadAndAStuckLoadIsBegunAgain() {
        using Kind = orvanta::webview::PageFault::Kind;
        showThePage();
        auto controller = service_->controllers.back();
        int from = callCount();
        QTest::keyClick(harness_.view, Qt::Key_F5);
        QTRY_COMPARE(callsSince(from), QStringList{"runScript"});
        QCOMPARE(service_->journal->scripts.back(), QStringLiteral("window.location.reload();"));
        service_->answerNext();
        from = callCount();
        QTest::keyClick(harness_.view, Qt::Key_R, Qt::ControlModifier);
        QTRY_COMPARE(callsSince(from), QStringList{"runScript"});
        service_->answerNext();

        controller->loading = true;
        from = callCount();
        QTest::keyClick(harness_.view, Qt::Key_F5);
        QTRY_COMPARE(callsSince(from), QStringList{"reloadPage"});
        controller->faultHandler({Kind::NotLoading, QStringLiteral("not finished within 30 seconds")});
        QCOMPARE(notice(),
                 QStringLiteral("The page has not finished loading. To load it again, press Reload."));
        QVERIFY(hasActiveFocus(QStringLiteral("reloadButton")));
        controller->loading = false;
        from = callCount();
        click(QStringLiteral("reloadButton"));
        QTRY_COMPARE(callsSince(from), QStringList{"reloadPage"});
        QCOMPARE(notice(), QString());
        // The page that finishes late clears its notice by itself.
        controller->faultHandler({Kind::NotLoading, QStringLiteral("not finished")});
        controller->faultHandler({Kind::RespondingAgain, QString()});
        QCOMPARE(notice(), QString());
    }

    void keysReloadNothingOnTheLoginScreen() {
        QCOMPARE(page()->objectName(), QStringLiteral("loginScreen"));
        const int from = callCount();
        QTest::keyClick(harness_.view, Qt::Key_F5);
        QTest::keyClick(harness_.view, Qt::Key_R, Qt::ControlModifier);
        QTest::qWait(50);
        QCOMPARE(callsSince(from), QStringList());
        QCOMPARE(page()->objectName(), QStringLiteral("loginScreen"));
    }

    void aRefusedUrlFailsAfterInitialisationBeforeAnyCookie_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("text");
        const QString badPort = QStringLiteral("https://centre.example:99999/dash");
        QTest::newRow("the parser rejects it")
            << badPort
            << QStringLiteral(
                   "The dashboard address is not a valid URL: Invalid port or port number out of range.");
        QTest::newRow("plain HTTP") << "http://centre.example/center/dashboard.php"
                                    << orvanta::webview::notHttpsNotice();
        QTest::newRow("plain HTTP on the loopback")
            << "http://localhost:8080/center/dashboard.php" << orvanta::webview::notHttpsNotice();
        QTest::newRow("relative") << "center/dashboard.php" << orvanta::webview::notHttpsNotice();
    }
    void aRefusedUrlFailsAfterInitialisationBeforeAnyCookie() {
        QFETCH(QString, url);
        QFETCH(QString, text);
        const int from = callCount();
        open(url);
        answerUntil(QStringLiteral("initialize"));
        service_->answerNext();
        QTRY_COMPARE(body(), QStringLiteral("error"));
        QCOMPARE(errorText(), text);
        QVERIFY(!errorText().isEmpty());
        QVERIFY(!errorText().contains(QStringLiteral("s3cr3t")));
        QTest::qWait(20);
        QCOMPARE(callsSince(from), QStringList({"version", "initialize"}));
    }

    void reloadBeforeInitialisationChangesNothingOnScreen() {
        open();
        answerUntil(QStringLiteral("version"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not initialised"));
        click(QStringLiteral("reloadButton"));
        QTest::qWait(50);
        QCOMPARE(body(), QStringLiteral("progress"));
        QCOMPARE(QQmlProperty::read(findNamed(page(), "dashboardState"), "hasError").toBool(), false);
    }

    void reloadAfterAFailedLoadRunsTheReloadScriptAndKeepsTheError() {
        open();
        answerUntil(QStringLiteral("loadUrl"));
        service_->answerNext(QStringLiteral("load refused"));
        QTRY_COMPARE(body(), QStringLiteral("error"));
        const int from = callCount();
        click(QStringLiteral("reloadButton"));
        QTRY_COMPARE(service_->nextHeld(), QStringLiteral("runScript"));
        QCOMPARE(service_->journal->scripts.back(), QStringLiteral("window.location.reload();"));
        service_->answerNext();
        QTest::qWait(20);
        QCOMPARE(callsSince(from), QStringList{"runScript"});
        QCOMPARE(errorText(), QStringLiteral("load refused"));
    }

    void logoutLeavesOneFreshLoginScreenAndANewLoginSetsTheNewCookie() {
        QPointer<QQuickItem> firstLogin = page();
        open();
        answerUntil(QStringLiteral("loadUrl"));
        const auto firstController = service_->controllers.back();
        logout();
        QVERIFY(firstController->released);
        QCOMPARE(harness_.depth(), 1);
        QCOMPARE(page()->objectName(), QStringLiteral("loginScreen"));
        QVERIFY(page() != firstLogin.data());

        harness_.openDashboard(QStringLiteral("https://other.example/d"), QStringLiteral("second"),
                               QStringLiteral("SID"), QString());
        answerUntil(QStringLiteral("setCookie"));
        QVERIFY(service_->controllers.back() != firstController);
        QCOMPARE(service_->journal->cookies.back().name, QStringLiteral("SID"));
        QCOMPARE(service_->journal->cookies.back().value, QStringLiteral("second"));
        QCOMPARE(service_->journal->cookies.back().domain, QStringLiteral("other.example"));
    }
};

int main(int argc, char** argv) {
    OrvantaEnginePrepareProcess();
    DashboardScreenTest test;
    const int status = QTest::qExec(&test, argc, argv);
    // The engine's application object is not torn down at exit: the style
    // plug-ins it used may already be gone by then.
    std::fflush(nullptr);
    std::_Exit(status);
}

#include "dashboard_screen_test.moc"
