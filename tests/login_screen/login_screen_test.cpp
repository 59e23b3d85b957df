// The login screen as a moderator meets it: its interim state, the copy
// button, Enter in each field, the busy flag, the password toggle, the error
// dialog (whatever message it holds) and how the layout copes with small
// windows.
#include <QAccessible>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "controls/accessible_extras.h"
#include "discovery/adapter_listing.h"
#include "login/answer/login_answer.h"
#include "screen_harness.h"

using namespace orvanta::app;
using namespace orvanta::app::testing;

namespace {

// The one address used throughout: tests feed it in through discovery and expect the same string,
// dashes and case included, in the panel and on the clipboard.
const QString kAddress = QStringLiteral("00-1A-2B-3C-4D-5E");
const QString kFetching = QStringLiteral("Fetching MAC Address...");

// A 200 answer the service gives to a wrong password.
ApiResult refusal() {
    // The status is 200, so only the body marks the login as refused. Its message is what the
    // dialog must show word for word, under the title "Failed".
    return ApiResult{200, QStringLiteral(R"({"success":false,"message":"Wrong password"})")};
}

// An error page as a web server in front of the service sends it.
QString htmlErrorPage(int paragraphs) {
    // The markup has to reach the dialog as plain characters. With 400 paragraphs the page is far
    // taller than the windows it is tried in, so the dialog has to scroll it.
    QString page =
        QStringLiteral("<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head><body>\n");
    for (int i = 0; i < paragraphs; ++i) {
        page += QStringLiteral("<p class=\"detail\">The upstream server sent an invalid answer (%1).</p>\n")
                    .arg(i);
    }
    return page + QStringLiteral("</body></html>\n");
}

// An item's x and y are relative to its parent, so items from different branches can only be
// compared once their own rectangle, starting at 0,0, is mapped to the scene.
QRectF sceneRect(QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for its namesake. Tests build their own ScreenHarness, so fields, fakes and recorded calls start
// afresh. They act through the view or a fake, then poll with QTRY_ macros where the result
// arrives through the event loop. Controls are mostly looked up by accessible name, which makes
// those names part of what is tested.
class LoginScreenTest : public QObject {
    Q_OBJECT

private slots:
    void opensInInterimStateWithLoginEnabled();
    void copyPutsPanelTextOnClipboard_data();
    void copyPutsPanelTextOnClipboard();
    void copiedMessageGoesAwayAfterFourSeconds();
    void enterInUserIdFieldStartsNothing();
    void enterInPasswordFieldStartsLoginWhateverFieldsHold();
    void busyFlagBlocksLoginAndEnter();
    void toggleTwiceHidesPasswordAgainWithTextUnchanged();
    void okClosesDialogAndLeavesScreenAsItWas();
    void dialogHoldsAnyMessageAndClosesFromKeyboard_data();
    void dialogHoldsAnyMessageAndClosesFromKeyboard();
    void tabMovesThroughControlsInReadingOrder();
    void cardTakesAtMost440PixelsAndNarrowsWithWindow_data();
    void cardTakesAtMost440PixelsAndNarrowsWithWindow();
    void lowWindowScrollsToLogin();
    void discoveryEndingAfterScreenWentChangesNothing();
    void screenMadeWithoutServicesSaysSoAndFailsInSight_data();
    void screenMadeWithoutServicesSaysSoAndFailsInSight();
    void saysBeforeLoginWhyTheDashboardCannotOpen();
};

// Neither finish() nor fail() is called on the runner, so discovery stays pending and the interim
// state holds for the whole test.
void LoginScreenTest::opensInInterimStateWithLoginEnabled() {
    ScreenHarness screen;
    QQuickItem* userId = screen.byAccessibleName(QStringLiteral("User ID"));
    QVERIFY(userId);
    QTRY_VERIFY(userId->hasActiveFocus());

    QVERIFY(screen.byAccessibleName(QStringLiteral("CURRENT PC MAC")));
    QQuickItem* mac = screen.byObjectName(QStringLiteral("macAddressText"));
    QVERIFY(mac);
    QCOMPARE(mac->property("text").toString(), kFetching);
    QVERIFY(screen.byObjectName(QStringLiteral("macProgress")));
    // The copy button does not exist under this name until discovery has ended; other tests rely
    // on that and take its appearance as the sign that a result is in.
    QVERIFY(!screen.byAccessibleName(QStringLiteral("Copy MAC address")));

    QQuickItem* login = screen.byAccessibleName(QStringLiteral("LOGIN"));
    QVERIFY(login);
    QVERIFY(login->isEnabled());

    QQuickItem* password = screen.byAccessibleName(QStringLiteral("Password"));
    QVERIFY(password);
    QCOMPARE(password->property("text").toString(), QString());
    QCOMPARE(userId->property("placeholderText").toString(), QStringLiteral("Enter User ID"));
    QCOMPARE(password->property("placeholderText").toString(), QStringLiteral("Enter Password"));
    // The test has asked for nothing yet, so this one command shows that the screen starts
    // discovery by itself, and only once.
    QCOMPARE(screen.runner.commands.size(), 1);
    // Absence proves little if checked at once: the pause gives a notice that would come late the
    // time to appear. One that exists but is hidden also passes.
    QTest::qWait(20);
    QQuickItem* notice = screen.byObjectName(QStringLiteral("browserProblemNotice"));
    QVERIFY(notice == nullptr || !notice->isVisible());
}

void LoginScreenTest::saysBeforeLoginWhyTheDashboardCannotOpen() {
    const QString problem = QStringLiteral(
        "The web engine cannot start as root with its sandbox on. Run orvanta as an ordinary user, or set "
        "QTWEBENGINE_DISABLE_SANDBOX=1.");
    // The harness picks the problem up while it builds the screen, so it has to be set before
    // that.
    browserProblemForNewScreens = problem;
    ScreenHarness screen;
    // Reset before the first check: a failing QVERIFY or QCOMPARE returns from the function at
    // once, and a value left behind would put the notice on the screens of later tests.
    browserProblemForNewScreens.reset();
    // The lookup gives null until the notice exists, so each poll looks it up again and asks for
    // its visibility only when it was found.
    QTRY_VERIFY(screen.byObjectName(QStringLiteral("browserProblemNotice")) &&
                screen.byObjectName(QStringLiteral("browserProblemNotice"))->isVisible());
    QCOMPARE(screen.byObjectName(QStringLiteral("browserProblemText"))->property("text").toString(), problem);
    // The accessible name joins heading and problem with a space, so a screen reader gets the
    // reason together with the warning.
    QCOMPARE(ScreenHarness::accessibleName(screen.byObjectName(QStringLiteral("browserProblemNotice"))),
             QStringLiteral("The dashboard cannot open on this PC ") + problem);
    // The moderator may still log in: the notice only warns.
    QQuickItem* login = screen.byAccessibleName(QStringLiteral("LOGIN"));
    QVERIFY(login);
    QVERIFY(login->isEnabled());
}

// The last column is both what the panel shows and what the copy must write, failure texts
// included. An empty listing from a program that ran gives "MAC Not Found"; a program that could
// not start gives "MAC Error", and that row's listing is not used.
void LoginScreenTest::copyPutsPanelTextOnClipboard_data() {
    QTest::addColumn<QString>("listing");
    QTest::addColumn<bool>("runnerFails");
    QTest::addColumn<QString>("panelText");

    QTest::newRow("address") << listingWithEthernetAddress(kAddress) << false << kAddress;
    QTest::newRow("no adapter") << QString() << false << QStringLiteral("MAC Not Found");
    QTest::newRow("listing program missing") << QString() << true << QStringLiteral("MAC Error");
}

void LoginScreenTest::copyPutsPanelTextOnClipboard() {
    QFETCH(QString, listing);
    QFETCH(bool, runnerFails);
    QFETCH(QString, panelText);

    ScreenHarness screen;
    if (runnerFails) {
        screen.runner.fail();
    } else {
        screen.runner.finish(ProcessOutcome{0, listing});
    }
    QQuickItem* copy = nullptr;
    // The assignment is part of the polled expression, so the lookup is repeated on every try and
    // copy holds the button once one succeeds.
    QTRY_VERIFY((copy = screen.byAccessibleName(QStringLiteral("Copy MAC address"))));
    QVERIFY(copy->isEnabled());
    QVERIFY(!screen.byObjectName(QStringLiteral("macProgress")));
    QCOMPARE(screen.byObjectName(QStringLiteral("macAddressText"))->property("text").toString(), panelText);

    screen.click(copy);
    // Comparing the whole list also checks the count: one click writes once, with nothing before
    // or after it.
    QCOMPARE(screen.clipboard.writes, QStringList{panelText});
    QQuickItem* message = screen.byAccessibleName(QStringLiteral("MAC Copied"));
    QVERIFY(message);
    // The message sits at the bottom of the window.
    const QPointF bottom = message->mapToScene(QPointF(0, message->height()));
    // The lower edge must lie within the last 60 pixels: in a window 720 high, below 660 and no
    // lower than 720.
    QVERIFY(bottom.y() > screen.view().height() - 60);
    QVERIFY(bottom.y() <= screen.view().height());
}

void LoginScreenTest::copiedMessageGoesAwayAfterFourSeconds() {
    ScreenHarness screen;
    screen.discover(kAddress);
    QQuickItem* copy = nullptr;
    QTRY_VERIFY((copy = screen.byAccessibleName(QStringLiteral("Copy MAC address"))));
    QElapsedTimer shown;
    screen.click(copy);
    // The clock starts after the click has returned, when the message may already have been up for
    // a moment. The measured time can thus fall a little short of four seconds, hence the lower
    // bound of 3900 ms.
    shown.start();
    QVERIFY(screen.byAccessibleName(QStringLiteral("MAC Copied")));
    // The wait is longer than the 6000 ms allowed below, so a message that stays somewhat too long
    // fails there with its measured time instead of as a bare timeout.
    QTRY_VERIFY_WITH_TIMEOUT(!screen.byAccessibleName(QStringLiteral("MAC Copied")), 8000);
    QVERIFY2(shown.elapsed() >= 3900, qPrintable(QString::number(shown.elapsed())));
    QVERIFY2(shown.elapsed() < 6000, qPrintable(QString::number(shown.elapsed())));
}

void LoginScreenTest::enterInUserIdFieldStartsNothing() {
    ScreenHarness screen;
    screen.discover(kAddress);
    // With the answer ready beforehand, a login started by mistake would show quickly as a
    // recorded call and a dialog.
    screen.exchange.answerWith(refusal());
    QQuickItem* userId = screen.byAccessibleName(QStringLiteral("User ID"));
    QQuickItem* password = screen.byAccessibleName(QStringLiteral("Password"));
    // Address, user ID and password are all in place before Enter is pressed, so the silence that
    // follows cannot come from a check refusing incomplete input.
    QTRY_COMPARE(screen.state()->macAddress(), kAddress);
    screen.typeInto(password, QStringLiteral("secret"));
    screen.typeInto(userId, QStringLiteral("mod-1"));

    screen.pressEnterIn(userId);
    QTest::qWait(50);
    QCOMPARE(screen.exchange.calls.size(), 0);
    QVERIFY(!screen.errorDialog());
    QCOMPARE(userId->property("text").toString(), QStringLiteral("mod-1"));

    // The same fields do start a login from the password field.
    screen.pressEnterIn(password);
    // This is the counterpart that gives the silence above its meaning: the same input does
    // produce a call and a dialog when Enter comes from the other field.
    QTRY_VERIFY(screen.errorDialog());
    QCOMPARE(screen.exchange.calls.size(), 1);
}

void LoginScreenTest::enterInPasswordFieldStartsLoginWhateverFieldsHold() {
    ScreenHarness screen;
    // Nothing typed and discovery still running: the action's own checks
    // answer, which shows that Enter started it.
    screen.pressEnterIn(screen.byAccessibleName(QStringLiteral("Password")));
    QTRY_VERIFY(screen.errorDialog());
    // The address is missing too at this point, yet the message is about the fields. No call is
    // recorded, so the check answers before the exchange is reached.
    QCOMPARE(screen.errorMessage(), QStringLiteral("Enter User ID / Password"));
    QCOMPARE(screen.exchange.calls.size(), 0);
}

void LoginScreenTest::busyFlagBlocksLoginAndEnter() {
    ScreenHarness screen;
    screen.discover(kAddress);
    QTRY_COMPARE(screen.state()->macAddress(), kAddress);
    QQuickItem* password = screen.byAccessibleName(QStringLiteral("Password"));
    screen.typeInto(screen.byAccessibleName(QStringLiteral("User ID")), QStringLiteral("mod-1"));
    screen.typeInto(password, QStringLiteral("secret"));
    QQuickItem* login = screen.byAccessibleName(QStringLiteral("LOGIN"));

    // No answer was given to the exchange beforehand, so the call waits for release() and the
    // screen stays busy for as long as the checks below need.
    screen.click(login);
    QCOMPARE(screen.exchange.calls.size(), 1);
    QVERIFY(screen.state()->loading());
    // It keeps the keyboard, so the focus stays on something named; a screen
    // reader finds it busy and unavailable.
    QAccessibleInterface* loginAccessible = QAccessible::queryAccessibleInterface(login);
    QVERIFY(loginAccessible);
    QVERIFY(loginAccessible->state().busy);
    QVERIFY(loginAccessible->state().disabled);
    QVERIFY(screen.byObjectName(QStringLiteral("loginButtonProgress")));

    // Both ways of starting a login are tried while the first is under way. The call count must
    // stay at 1 after the pause, and no dialog may appear to explain the refusal.
    screen.click(login);
    screen.pressEnterIn(password);
    QTest::qWait(50);
    QCOMPARE(screen.exchange.calls.size(), 1);
    QVERIFY(!screen.errorDialog());

    screen.exchange.release(refusal());
    QTRY_VERIFY(screen.errorDialog());
    // A single dialog for three attempts: the two blocked ones were dropped, not queued to run
    // once the first had ended.
    QCOMPARE(screen.openErrorDialogCount(), 1);
    QVERIFY(!screen.state()->loading());
    QVERIFY(login->isEnabled());
    QVERIFY(!loginAccessible->state().busy);
    QVERIFY(!loginAccessible->state().disabled);
    QVERIFY(!screen.byObjectName(QStringLiteral("loginButtonProgress")));
}

void LoginScreenTest::toggleTwiceHidesPasswordAgainWithTextUnchanged() {
    ScreenHarness screen;
    QQuickItem* password = screen.byAccessibleName(QStringLiteral("Password"));
    screen.typeInto(password, QStringLiteral("s3cret"));
    // One dot for each of the six characters of the password; displayText is what is painted,
    // while text keeps the real value.
    QCOMPARE(password->property("displayText").toString(), QStringLiteral("••••••"));

    screen.click(screen.byAccessibleName(QStringLiteral("Show password")));
    QCOMPARE(password->property("displayText").toString(), QStringLiteral("s3cret"));
    // The button changes its name with its state, so each click has to look it up by the name it
    // carries at that moment.
    QVERIFY(!screen.byAccessibleName(QStringLiteral("Show password")));

    screen.click(screen.byAccessibleName(QStringLiteral("Hide password")));
    QCOMPARE(password->property("displayText").toString(), QStringLiteral("••••••"));
    QCOMPARE(password->property("text").toString(), QStringLiteral("s3cret"));
    // The field and the controller hold the text separately as far as this test can see, so both
    // are checked: toggling may change only how it is displayed.
    QCOMPARE(screen.state()->passwordController()->text(), QStringLiteral("s3cret"));
    QVERIFY(screen.state()->obscurePassword());
}

void LoginScreenTest::okClosesDialogAndLeavesScreenAsItWas() {
    ScreenHarness screen;
    screen.discover(kAddress);
    QTRY_COMPARE(screen.state()->macAddress(), kAddress);
    QQuickItem* userId = screen.byAccessibleName(QStringLiteral("User ID"));
    QQuickItem* password = screen.byAccessibleName(QStringLiteral("Password"));
    screen.typeInto(userId, QStringLiteral("mod-1"));
    screen.typeInto(password, QStringLiteral("secret"));
    screen.exchange.answerWith(refusal());
    screen.click(screen.byAccessibleName(QStringLiteral("LOGIN")));

    QTRY_VERIFY(screen.errorDialog());
    QCOMPARE(screen.errorDialog()->property("title").toString(), QStringLiteral("Failed"));
    QCOMPARE(screen.errorMessage(), QStringLiteral("Wrong password"));
    QQuickItem* messageText = screen.byObjectName(QStringLiteral("dialogMessage"));
    QVERIFY(messageText);
    // The moderator can select the message, for instance to copy it into a report.
    QVERIFY(messageText->property("selectByMouse").toBool());
    QCOMPARE(messageText->property("text").toString(), QStringLiteral("Wrong password"));

    screen.click(screen.byAccessibleName(QStringLiteral("OK")));
    QTRY_VERIFY(!screen.errorDialog());
    QCOMPARE(userId->property("text").toString(), QStringLiteral("mod-1"));
    QCOMPARE(password->property("text").toString(), QStringLiteral("secret"));
    QCOMPARE(screen.byObjectName(QStringLiteral("macAddressText"))->property("text").toString(), kAddress);
    QVERIFY(screen.byAccessibleName(QStringLiteral("Copy MAC address")));
    QVERIFY(screen.byAccessibleName(QStringLiteral("LOGIN"))->isEnabled());
    // A refused login must not hand anything over to what comes after the login screen.
    QCOMPARE(screen.handoffs.size(), 0);
}

void LoginScreenTest::dialogHoldsAnyMessageAndClosesFromKeyboard_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<int>("closingKey");

    // A hex escape takes in every hex digit that follows it, so what comes after one matters: '['
    // ends \x1b, and \x7f stands last. The single CR LF, between "cr" and "last line", is the pair
    // that the comparison of the shown text has to allow for.
    const QString controlCharacters = QStringLiteral("bell\a tab\t nul") + QChar(0) +
                                      QStringLiteral(" escape\x1b[31m cr\r\nlast line\f\v\x7f");
    // Without a space there is no word boundary to wrap at, so the text fits the width only if it
    // can also break inside a word.
    const QString longLine(100000, QLatin1Char('x'));
    QTest::newRow("HTML error page, wide window, Return")
        << htmlErrorPage(400) << QSize(1280, 720) << int(Qt::Key_Return);
    // Return and the keypad's Enter are different key codes in Qt, so each needs a row of its own.
    // Keys are stored as int to match the column and turned back into Qt::Key when pressed.
    QTest::newRow("HTML error page, narrow window, keypad Enter")
        << htmlErrorPage(400) << QSize(400, 720) << int(Qt::Key_Enter);
    QTest::newRow("HTML error page, low window, Space")
        << htmlErrorPage(400) << QSize(1280, 420) << int(Qt::Key_Space);
    QTest::newRow("control characters, narrow window, Escape")
        << controlCharacters << QSize(400, 720) << int(Qt::Key_Escape);
    QTest::newRow("one 100 000-character line, low window, Return")
        << longLine << QSize(1280, 420) << int(Qt::Key_Return);
    QTest::newRow("one 100 000-character line, narrow low window, Space")
        << longLine << QSize(320, 300) << int(Qt::Key_Space);
}

void LoginScreenTest::dialogHoldsAnyMessageAndClosesFromKeyboard() {
    QFETCH(QString, body);
    QFETCH(QSize, windowSize);
    QFETCH(int, closingKey);

    ScreenHarness screen(kLoginScreenUrl, windowSize);
    screen.discover(kAddress);
    QTRY_COMPARE(screen.state()->macAddress(), kAddress);
    // Typed from the keyboard: in the smallest window the fields are out of
    // view.
    QQuickItem* userId = screen.byAccessibleName(QStringLiteral("User ID"));
    QQuickItem* password = screen.byAccessibleName(QStringLiteral("Password"));
    userId->forceActiveFocus();
    // One character in each field is enough to get past the check for empty fields, and makes any
    // stray key easy to spot later.
    QTest::keyClick(&screen.view(), 'u');
    password->forceActiveFocus();
    QTest::keyClick(&screen.view(), 'p');
    // The status is not 200, so the body is not taken for an answer: it is shown whole, after the
    // prefix and "502" on a line of its own.
    screen.exchange.answerWith(ApiResult{502, body});
    screen.pressEnterIn(password);
    QTRY_VERIFY(screen.errorDialog());

    // The whole message, unchanged, in the dialog's text (which keeps lines,
    // not whether a line ended in CR LF).
    const QString expected = kServerErrorPrefix + QStringLiteral("502\n") + body;
    QCOMPARE(screen.errorMessage(), expected);
    QQuickItem* message = screen.byObjectName(QStringLiteral("dialogMessage"));
    QVERIFY(message);
    // replace() changes the string it is called on, so it works on a copy. For the control
    // character row "cr\r\nlast line" becomes "cr\nlast line"; a lone carriage return would be
    // left as it is.
    QCOMPARE(message->property("text").toString(),
             QString(expected).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    // The dialog stays inside the window, its action inside the dialog, and
    // some of the message shows between the two.
    auto* dialog = screen.errorDialog();
    // A popup counts as opened only when its enter transition is over. Measured earlier, its
    // rectangle could be one from the middle of the animation.
    QTRY_VERIFY(dialog->property("opened").toBool());
    // The dialog is a popup and not itself an item, so its background stands for its outline in
    // the scene.
    auto* background = dialog->property("background").value<QQuickItem*>();
    const QRectF window(QPointF(0, 0), QSizeF(windowSize));
    const QRectF dialogRect = sceneRect(background);
    QVERIFY2(window.contains(dialogRect), qPrintable(QStringLiteral("dialog at %1,%2 %3x%4")
                                                         .arg(dialogRect.x())
                                                         .arg(dialogRect.y())
                                                         .arg(dialogRect.width())
                                                         .arg(dialogRect.height())));
    QQuickItem* ok = screen.byAccessibleName(QStringLiteral("OK"));
    QVERIFY(ok);
    QVERIFY(dialogRect.contains(sceneRect(ok)));
    // The message may lie several items deep inside the scroll view, so the loop climbs until it
    // meets one of that type. It ends with null if there is none, which the next check reports.
    auto* scroller = message->parentItem();
    while (scroller && !scroller->inherits("QQuickScrollView")) {
        scroller = scroller->parentItem();
    }
    QVERIFY(scroller);
    const QRectF messageArea = sceneRect(scroller);
    QVERIFY(dialogRect.contains(messageArea));
    // Even in the 320 by 300 window at least 16 pixels of the message's height must stay visible
    // between the dialog's edge and its button.
    QVERIFY(messageArea.height() >= 16);
    // It wraps: no line runs out of the area.
    QVERIFY(sceneRect(message).width() <= messageArea.width());
    QVERIFY(messageArea.bottom() <= sceneRect(ok).top());

    // The keyboard is the dialog's: OK has it, and what is typed reaches
    // neither field.
    QTRY_VERIFY(ok->hasActiveFocus());
    for (const char key : {'t', 'y', 'p', 'e', 'd'}) {
        QTest::keyClick(&screen.view(), key);
    }
    QCOMPARE(password->property("text").toString(), QStringLiteral("p"));
    QCOMPARE(userId->property("text").toString(), QStringLiteral("u"));

    QTest::keyClick(&screen.view(), Qt::Key(closingKey));
    QTRY_VERIFY(!screen.errorDialog());
    QVERIFY(password->hasActiveFocus());
    // Still one call: the key that closed the dialog, Return above all, must not also reach the
    // password field that gets the focus back and start a second login.
    QCOMPARE(screen.exchange.calls.size(), 1);

    // The refused password stays, selected: what is typed next replaces it.
    QCOMPARE(password->property("text").toString(), QStringLiteral("p"));
    QCOMPARE(password->property("selectedText").toString(), QStringLiteral("p"));
    QTest::keyClick(&screen.view(), 'q');
    // "q" alone shows that the selection was replaced; with the cursor merely placed at an end,
    // the field would now hold two characters.
    QCOMPARE(password->property("text").toString(), QStringLiteral("q"));
    QCOMPARE(screen.state()->passwordController()->text(), QStringLiteral("q"));
}

void LoginScreenTest::tabMovesThroughControlsInReadingOrder() {
    ScreenHarness screen;
    screen.discover(kAddress);
    // The copy button becomes a tab stop only after discovery, so the walk must not begin before
    // it is there.
    QTRY_VERIFY(screen.byAccessibleName(QStringLiteral("Copy MAC address")));
    QQuickItem* userId = screen.byAccessibleName(QStringLiteral("User ID"));
    QTRY_VERIFY(userId->hasActiveFocus());

    QStringList visited;
    // Four presses visit the other controls and the fifth has to wrap round to User ID, where the
    // walk began.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(&screen.view(), Qt::Key_Tab);
        QQuickItem* focused = screen.view().activeFocusItem();
        // A text field's editor is the field itself here; a control's inner
        // items carry no name of their own.
        while (focused && ScreenHarness::accessibleName(focused).isEmpty()) {
            focused = focused->parentItem();
        }
        // With nothing focused an empty name is recorded, so the final comparison shows at which
        // step the focus was lost.
        visited.append(focused ? ScreenHarness::accessibleName(focused) : QString());
    }
    QCOMPARE(visited, (QStringList{QStringLiteral("Password"), QStringLiteral("Show password"),
                                   QStringLiteral("Copy MAC address"), QStringLiteral("LOGIN"),
                                   QStringLiteral("User ID")}));
}

void LoginScreenTest::cardTakesAtMost440PixelsAndNarrowsWithWindow_data() {
    QTest::addColumn<int>("windowWidth");
    QTest::newRow("wide window") << 1280;
    QTest::newRow("just wider than the card") << 480;
    QTest::newRow("phone-narrow window") << 320;
}

void LoginScreenTest::cardTakesAtMost440PixelsAndNarrowsWithWindow() {
    QFETCH(int, windowWidth);
    ScreenHarness screen(kLoginScreenUrl, QSize(windowWidth, 720));
    QTRY_COMPARE(screen.view().width(), windowWidth);
    QQuickItem* card = screen.byObjectName(QStringLiteral("loginCard"));
    QVERIFY(card);
    const QRectF cardInWindow = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    QVERIFY2(cardInWindow.width() <= 440, qPrintable(QString::number(cardInWindow.width())));
    QVERIFY(cardInWindow.left() >= 0);
    QVERIFY(cardInWindow.right() <= windowWidth);
    // The exact width is asked for only where there is ample room: 1280 must give 440. At 480 and
    // 320 the card may be narrower, as long as it stays within the window.
    if (windowWidth >= 520) {
        QCOMPARE(cardInWindow.width(), 440.0);
    }
    // Centred, and the column's items stretch across the card's inside.
    QVERIFY(qAbs(cardInWindow.center().x() - windowWidth / 2.0) <= 1.0);
    QQuickItem* userId = screen.byAccessibleName(QStringLiteral("User ID"));
    QQuickItem* login = screen.byAccessibleName(QStringLiteral("LOGIN"));
    QQuickItem* panel = screen.byObjectName(QStringLiteral("macPanel"));
    QVERIFY(userId->width() > 0);
    QCOMPARE(login->width(), userId->width());
    QCOMPARE(panel->width(), userId->width());
    // Strictly narrower than the card, so some padding remains around the column.
    QVERIFY(userId->width() < cardInWindow.width());
}

void LoginScreenTest::lowWindowScrollsToLogin() {
    ScreenHarness screen(kLoginScreenUrl, QSize(800, 300));
    QTRY_COMPARE(screen.view().height(), 300);
    QQuickItem* scroller = screen.byObjectName(QStringLiteral("loginScroller"));
    QVERIFY(scroller);
    QVERIFY(scroller->property("contentHeight").toReal() > scroller->height());
    QQuickItem* login = screen.byAccessibleName(QStringLiteral("LOGIN"));
    // Scrolling moves the button within the scene, so its lower edge is worked out anew on each
    // call instead of being kept in a variable.
    auto loginBottom = [&] { return login->mapToScene(QPointF(0, login->height())).y(); };
    QVERIFY(loginBottom() > 300);

    // The wheel, as a moderator would use it, brings LOGIN into view.
    const QPointF centre(400, 150);
    QElapsedTimer clock;
    clock.start();
    // The loop stops at the first notch that brings the lower edge to 300 or above; the limit of
    // 200 ends it when scrolling does not work, and the check after it then fails.
    for (int notch = 0; notch < 200 && loginBottom() > 300; ++notch) {
        // Qt counts wheel angles in eighths of a degree, so -120 is one usual notch of 15 degrees,
        // turned towards the user to scroll down.
        QWheelEvent wheel(centre, screen.view().mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // The flick's speed comes from the time between notches.
        wheel.setTimestamp(ulong(clock.elapsed()) + 1);
        QGuiApplication::sendEvent(&screen.view(), &wheel);
        QTest::qWait(10);
    }
    QVERIFY2(loginBottom() <= 300, qPrintable(QString::number(loginBottom())));
    // The upper edge must be in view too, so the flick has not carried the button out at the top.
    QVERIFY(login->mapToScene(QPointF(0, 0)).y() >= 0);
}

void LoginScreenTest::discoveryEndingAfterScreenWentChangesNothing() {
    auto screen = std::make_unique<ScreenHarness>();
    // A QPointer turns null when its object is destroyed, so it can be asked about the state after
    // the screen has gone without keeping it alive.
    QPointer<LoginScreenState> state = screen->state();
    QVERIFY(state);
    FakeProcessRunner& runner = screen->runner;
    QCOMPARE(runner.commands.size(), 1);
    // The screen goes while discovery still runs; the routine then resumes
    // against a state that no longer exists.
    screen->view().setSource(QUrl());
    QTRY_VERIFY(!state);
    // This resumes the waiting routine, and processing events lets whatever it has queued run as
    // well. Touching the destroyed state on the way would typically show as a crash here, not as a
    // failed comparison.
    screen->discover(kAddress);
    QCoreApplication::processEvents();
    QVERIFY(!state);
}

// Each row names the object that carries the failure, the property to read from it and the value
// expected there, so one test body serves both screens.
void LoginScreenTest::screenMadeWithoutServicesSaysSoAndFailsInSight_data() {
    QTest::addColumn<QUrl>("screen");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("shown");
    QTest::newRow("login") << kLoginScreenUrl << QStringLiteral("created without login screen services")
                           << QStringLiteral("loginScreenState") << QByteArray("macAddress")
                           << kMacError.toString();
    QTest::newRow("dashboard") << QUrl(QStringLiteral("qrc:/qt/qml/Orvanta/Dashboard/DashboardWebView.qml"))
                               << QStringLiteral("created without dashboard screen services")
                               << QStringLiteral("dashboardWebView") << QByteArray("bodyState")
                               << QStringLiteral("error");
}

void LoginScreenTest::screenMadeWithoutServicesSaysSoAndFailsInSight() {
    QFETCH(QUrl, screen);
    QFETCH(QString, logged);
    QFETCH(QString, objectName);
    QFETCH(QByteArray, property);
    QFETCH(QString, shown);
    // A set-up fault: the screen's modules are there, its services are not.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(logged));
    QQuickView view;
    addModuleImportPath(*view.engine());
    view.setSource(screen);
    // The missing services are no loading error: the QML still loads, and the fault shows only in
    // the state of the screen.
    QCOMPARE(view.status(), QQuickView::Ready);
    QObject* root = view.rootObject();
    // findChild() searches the descendants but not the object it is called on, so the root's own
    // name is compared first.
    QObject* shownBy = root->objectName() == objectName ? root : root->findChild<QObject*>(objectName);
    QVERIFY(shownBy);
    QTRY_COMPARE(shownBy->property(property.constData()).toString(), shown);
}

int main(int argc, char** argv) {
    // This runs before the application object exists; after it, anything that QGuiApplication
    // reads while being constructed would be set too late.
    prepareScreenTests();
    QGuiApplication app(argc, argv);
    LoginScreenTest test;
    // qExec() returns 0 when all tests passed, which makes its result fit as the exit code.
    return QTest::qExec(&test, argc, argv);
}

#include "login_screen_test.moc"
