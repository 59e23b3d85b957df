// When the client starts again into an update installed over it: only at a
// moment that loses nothing, and never while the dashboard is open.
#include <QTest>
#include <functional>

#include "shell/update_restart.h"

using orvanta::app::UpdateRestart;

namespace {

// The host's side: what it says waits, and how often it was asked to restart.
struct FakeHost {
    QString waiting;
    std::function<void()> changed;
    int restarts = 0;
    bool restartAccepted = true;

    UpdateRestart::Host host() {
        return {[this] { return waiting; }, [this](std::function<void()> listener) { changed = listener; },
                [this] {
                    ++restarts;
                    return restartAccepted;
                }};
    }
    void announce(const QString& update) {
        waiting = update;
        changed();
    }
};

const QString kUpdate = QStringLiteral("orvanta 1.0.0 (package orvanta 1.0.0+2)");

}  // namespace

class UpdateRestartTest : public QObject {
    Q_OBJECT

private slots:
    void anIdleLoginScreenRestartsAtOnce() {
        FakeHost fake;
        UpdateRestart policy(fake.host());
        QObject screen;
        policy.setLoginScreenIdle(&screen, true);
        fake.announce(kUpdate);
        QTRY_COMPARE(fake.restarts, 1);
        QTest::qWait(20);
        QCOMPARE(fake.restarts, 1);
    }

    void somethingTypedWaitsUntilTheScreenIsEmptyAgain() {
        FakeHost fake;
        UpdateRestart policy(fake.host());
        QObject screen;
        policy.setLoginScreenIdle(&screen, false);
        fake.announce(kUpdate);
        QTest::qWait(20);
        QCOMPARE(fake.restarts, 0);
        policy.setLoginScreenIdle(&screen, true);
        QTRY_COMPARE(fake.restarts, 1);
    }

    // The dashboard only says that the update waits; the fresh login screen
    // of log out restarts.
    void theDashboardWaitsForLogOut() {
        FakeHost fake;
        UpdateRestart policy(fake.host());
        QObject login;
        policy.setLoginScreenIdle(&login, true);
        policy.setDashboardShown(true);
        policy.setLoginScreenIdle(&login, false);  // the login screen goes
        QCOMPARE(policy.notice().text(), QString());
        fake.announce(kUpdate);
        QTest::qWait(20);
        QCOMPARE(fake.restarts, 0);
        QCOMPARE(
            policy.notice().text(),
            QStringLiteral("An update of the client has been installed (%1). It applies when you log out.")
                .arg(kUpdate));
        policy.setDashboardShown(false);
        QTest::qWait(20);
        QCOMPARE(fake.restarts, 0);
        QObject fresh;
        policy.setLoginScreenIdle(&fresh, true);
        QTRY_COMPARE(fake.restarts, 1);
    }

    // A screen that has gone, or an update that went again, starts nothing;
    // a restart the host declines is tried again at the next change.
    void goneScreensAndUpdatesStartNothing() {
        FakeHost fake;
        UpdateRestart policy(fake.host());
        {
            QObject screen;
            policy.setLoginScreenIdle(&screen, true);
            policy.setLoginScreenIdle(&screen, false);
        }
        fake.announce(kUpdate);
        QTest::qWait(20);
        QCOMPARE(fake.restarts, 0);

        QObject screen;
        fake.restartAccepted = false;
        policy.setLoginScreenIdle(&screen, true);
        QTRY_COMPARE(fake.restarts, 1);
        fake.announce(QString());
        QCOMPARE(policy.notice().text(), QString());
        fake.restartAccepted = true;
        fake.announce(kUpdate);
        QTRY_COMPARE(fake.restarts, 2);
    }
};

QTEST_GUILESS_MAIN(UpdateRestartTest)
#include "update_restart_test.moc"
