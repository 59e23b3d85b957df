// The application shell as a whole: its title and theme, which stay dark
// whatever the desktop asks for (this program runs with the Material style
// told to be light), its one initial route, and logout back to a fresh login.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>

#include "screen_harness.h"

using namespace orvanta::app;
using namespace orvanta::app::testing;

namespace {

// Compared exactly, both with the background's property and with grabbed pixels, so a change to
// the theme's page colour must be repeated here.
const QColor kPageBackground(0x0F, 0x0E, 0x17);

// Lightness is the mean of the largest and smallest channel: the page colour 0F0E17 gives (23 +
// 14) / 2 / 255, about 0.07. Colours from 0.3 to 0.7 pass neither this check nor isLight.
bool isDark(const QColor& colour) {
    return colour.lightnessF() < 0.3;
}
bool isLight(const QColor& colour) {
    return colour.lightnessF() > 0.7;
}

}  // namespace

class ShellTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void titleAndSingleLoginRoute();
    void pageBackgroundIsDarkWhateverDesktopAsks();
    void errorDialogIsDarkToo();
    void logoutShowsFreshLoginScreen();
    void replacingRunsThePageTransitionThenDisposesTheOldPage();
    void aPageThatCannotBeMadeLeavesTheShownOne();
};

void ShellTest::initTestCase() {
    // Without this the dark checks below would prove nothing.
    QCOMPARE(qgetenv("QT_QUICK_CONTROLS_MATERIAL_THEME"), QByteArray("Light"));
}

void ShellTest::titleAndSingleLoginRoute() {
    ScreenHarness shell(kShellUrl);
    QQuickItem* root = shell.view().rootObject();
    QVERIFY(root);
    QCOMPARE(root->property("title").toString(), QStringLiteral("Tessivar"));
    QQuickItem* navigator = shell.byObjectName(QStringLiteral("navigator"));
    QVERIFY(navigator);
    QCOMPARE(navigator->property("depth").toInt(), 1);
    // Compares pointers: the stack's current item must be the very login screen found by walking
    // the visible items.
    QCOMPARE(navigator->property("currentItem").value<QQuickItem*>(), shell.loginScreen());
    // Focus may settle only after the window is shown, so it is polled and not checked once.
    QTRY_VERIFY(shell.byAccessibleName(QStringLiteral("User ID"))->hasActiveFocus());
}

void ShellTest::pageBackgroundIsDarkWhateverDesktopAsks() {
    ScreenHarness shell(kShellUrl);
    QQuickItem* login = shell.loginScreen();
    QVERIFY(login);
    auto* background = login->property("background").value<QQuickItem*>();
    QVERIFY(background);
    QCOMPARE(background->property("color").value<QColor>(), kPageBackground);

    // What reaches the screen: the corner of the window is the page itself,
    // and the heading's text is light on it.
    const QImage frame = shell.view().grabWindow();
    QVERIFY(!frame.isNull());
    QCOMPARE(frame.pixelColor(2, 2), kPageBackground);
    // Pixel indexes start at 0, so in a frame 800 wide, 800 - 3 = 797 lies two pixels in from the
    // last column, 799, mirroring the (2, 2) sample.
    QCOMPARE(frame.pixelColor(frame.width() - 3, frame.height() - 3), kPageBackground);
    QQuickItem* userId = shell.byAccessibleName(QStringLiteral("User ID"));
    // Reads the field's colour property, not the frame, where smoothed glyph edges would mix text
    // and background.
    QVERIFY(isLight(userId->property("color").value<QColor>()));
}

void ShellTest::errorDialogIsDarkToo() {
    ScreenHarness shell(kShellUrl);
    // Enter is pressed with both fields still empty, which is what brings up the error dialog.
    shell.pressEnterIn(shell.byAccessibleName(QStringLiteral("Password")));
    QTRY_VERIFY(shell.errorDialog());
    QObject* dialog = shell.errorDialog();
    // errorDialog() already finds a dialog that is still appearing; this second wait lasts until
    // its enter transition is over.
    QTRY_VERIFY(dialog->property("opened").toBool());
    auto* background = dialog->property("background").value<QQuickItem*>();
    QVERIFY(background);
    const QColor dialogColour = background->property("color").value<QColor>();
    QVERIFY2(isDark(dialogColour), qPrintable(dialogColour.name()));
    QQuickItem* message = shell.byObjectName(QStringLiteral("dialogMessage"));
    QVERIFY(message);
    const QColor textColour = message->property("color").value<QColor>();
    QVERIFY2(isLight(textColour), qPrintable(textColour.name()));
}

// Gives the first screen typed text and a revealed password, so that a state carried over the
// logout would fail the checks on the fresh one.
void ShellTest::logoutShowsFreshLoginScreen() {
    ScreenHarness shell(kShellUrl);
    shell.discover(QStringLiteral("00-1A-2B-3C-4D-5E"));
    // The first discovery is let finish before typing starts; the command count further down
    // expects one run for each of the two screens.
    QTRY_VERIFY(!shell.state()->macLoading());
    shell.typeInto(shell.byAccessibleName(QStringLiteral("User ID")), QStringLiteral("mod-1"));
    shell.typeInto(shell.byAccessibleName(QStringLiteral("Password")), QStringLiteral("secret"));
    shell.click(shell.byAccessibleName(QStringLiteral("Show password")));
    // QPointer turns null when the state is destroyed, which lets the test see the old screen go
    // without keeping it alive.
    QPointer<LoginScreenState> first = shell.state();

    shell.navigator().logoutToLogin();
    // The old state must be gone before the new one is fetched, or state() could still return the
    // first screen's.
    QTRY_VERIFY(!first);
    QTRY_VERIFY(shell.state());
    LoginScreenState* fresh = shell.state();
    QCOMPARE(fresh->userIdController()->text(), QString());
    QCOMPARE(fresh->passwordController()->text(), QString());
    QVERIFY(fresh->obscurePassword());
    QCOMPARE(shell.byAccessibleName(QStringLiteral("User ID"))->property("text").toString(), QString());
    // Discovery ran again for the new screen.
    QCOMPARE(shell.runner.commands.size(), 2);
    QQuickItem* navigator = shell.byObjectName(QStringLiteral("navigator"));
    // Depth 1 shows that logout left no earlier route beneath the login screen.
    QCOMPARE(navigator->property("depth").toInt(), 1);
    QTRY_VERIFY(shell.byAccessibleName(QStringLiteral("User ID"))->hasActiveFocus());
}

void ShellTest::replacingRunsThePageTransitionThenDisposesTheOldPage() {
    ScreenHarness shell(kShellUrl);
    QQuickItem* navigator = shell.byObjectName(QStringLiteral("navigator"));
    QPointer<QQuickItem> first = navigator->property("currentItem").value<QQuickItem*>();
    QVERIFY(first);
    QTRY_VERIFY(shell.byAccessibleName(QStringLiteral("User ID"))->hasActiveFocus());

    shell.navigator().logoutToLogin();
    QPointer<QQuickItem> second = navigator->property("currentItem").value<QQuickItem*>();
    QVERIFY(second && second != first);
    // While it runs both pages are there, the old one still mounted and
    // drawn, and the keyboard is already the new page's.
    QVERIFY(navigator->property("busy").toBool());
    QCOMPARE(navigator->property("depth").toInt(), 1);
    QVERIFY(first && first->isVisible());
    QVERIFY(second->hasActiveFocus() || second->hasFocus());
    QVERIFY(!first->hasActiveFocus());
    // A press on the old page (where the new one is not yet) lands nowhere:
    // the keyboard stays on the new page.
    auto* oldField = first->findChild<QQuickItem*>(QStringLiteral("userIdField"));
    QVERIFY(oldField);
    const QPoint onOldFieldOnly = oldField->mapToScene(QPointF(8, oldField->height() / 2)).toPoint();
    QVERIFY(onOldFieldOnly.x() < second->x());
    QTest::mouseClick(&shell.view(), Qt::LeftButton, {}, onOldFieldOnly);
    QVERIFY(!oldField->hasActiveFocus());
    QVERIFY(!first->hasActiveFocus());

    // A replace during the transition ends it first: the page it brought in
    // goes out in its turn, and the first one is gone at once.
    shell.navigator().logoutToLogin();
    QPointer<QQuickItem> third = navigator->property("currentItem").value<QQuickItem*>();
    QVERIFY(third && third != second);
    QTRY_VERIFY(!first);
    QVERIFY(second);
    QCOMPARE(second->x(), 0.0);
    QCOMPARE(second->opacity(), 1.0);

    // At its end only the new page is left, in place.
    QTRY_VERIFY(!navigator->property("busy").toBool());
    QTRY_VERIFY(!second);
    QCOMPARE(third->x(), 0.0);
    QCOMPARE(third->opacity(), 1.0);
    QCOMPARE(third->width(), navigator->width());
    QCOMPARE(third->height(), navigator->height());
    QCOMPARE(navigator->property("depth").toInt(), 1);
    QTRY_VERIFY(shell.byAccessibleName(QStringLiteral("User ID"))->hasActiveFocus());
}

void ShellTest::aPageThatCannotBeMadeLeavesTheShownOne() {
    ScreenHarness shell(kShellUrl);
    QQuickItem* navigator = shell.byObjectName(QStringLiteral("navigator"));
    QPointer<QQuickItem> shown = navigator->property("currentItem").value<QQuickItem*>();
    const QString missing = QStringLiteral("qrc:/qt/qml/Orvanta/Shell/NoSuchPage.qml");
    // Said once, when it is first loaded ahead of need; not again when it is
    // asked for.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("NoSuchPage.qml.*No such file")));
    QVERIFY(QMetaObject::invokeMethod(navigator, "prepareUrl", Q_ARG(QString, missing)));
    QTest::failOnWarning(QRegularExpression(QStringLiteral("NoSuchPage")));
    QVERIFY(QMetaObject::invokeMethod(navigator, "replaceWithUrl", Q_ARG(QString, missing)));
    QCOMPARE(navigator->property("currentItem").value<QQuickItem*>(), shown.data());
    QVERIFY(!navigator->property("busy").toBool());
    QCOMPARE(navigator->property("depth").toInt(), 1);
    QTest::qWait(50);
    QVERIFY(shown && shown->isVisible());
    QCOMPARE(shown->x(), 0.0);
}

// Written out because prepareScreenTests() has to run before the application object exists. qExec
// returns the number of failures, so the exit code is 0 only when the tests pass.
int main(int argc, char** argv) {
    prepareScreenTests();
    QGuiApplication app(argc, argv);
    ShellTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "shell_test.moc"
