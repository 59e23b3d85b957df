// What presses the client's buttons, drawn on plain Qt Quick items: the
// pointer released over the button, Space released after it was pressed
// there, Return, Enter and a screen reader's press, and nothing else; and
// when the focus ring shows.
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "controls/pressable_item.h"

using orvanta::app::PressableItem;

namespace {

// A window with the button and one more item the keyboard can go to.
struct Scene {
    // The button covers x 0 to 100 and the other item x 150 to 250, so no point belongs to both.
    // Showing and activating are only requested here, which is why each test waits for the window
    // to be exposed before it sends anything.
    Scene() {
        window.resize(300, 200);
        button = new PressableItem(window.contentItem());
        button->setSize(QSizeF(100, 50));
        elsewhere = new QQuickItem(window.contentItem());
        elsewhere->setPosition(QPointF(150, 0));
        elsewhere->setSize(QSizeF(100, 50));
        elsewhere->setActiveFocusOnTab(true);
        window.show();
        window.requestActivate();
    }

    QQuickWindow window;
    PressableItem* button = nullptr;
    QQuickItem* elsewhere = nullptr;
};

const QPoint kOnTheButton(50, 25);
// Inside the other item and 100 pixels past the button's right edge, so a release here is clearly
// off the button.
const QPoint kBesideIt(200, 25);

}  // namespace

class PressableItemTest : public QObject {
    Q_OBJECT

private slots:
    // When this check fails, Qt Test runs none of the other test functions, so no result comes
    // from a real desktop's focus or pointer.
    void initTestCase() { QVERIFY(QGuiApplication::platformName() == QLatin1String("offscreen")); }

    // Each row is a script of step names and the number of clicks it must give in total. The names
    // have to match the branches in pressesAndOnlyPresses(); an unknown one fails the row there.
    void pressesAndOnlyPresses_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("clicks");
        QTest::newRow("pointer released over it") << QStringList{"press", "release"} << 1;
        QTest::newRow("pointer released beside it")
            << QStringList{"press", "move away", "release beside"} << 0;
        QTest::newRow("Space released") << QStringList{"space down", "space up"} << 1;
        QTest::newRow("Space held down repeats nothing")
            << QStringList{"space down", "space repeat", "space up"} << 1;
        // The key goes down on the button but comes up on the other item, so the button has to
        // give up its press when it loses focus.
        QTest::newRow("Space held as the keyboard goes elsewhere")
            << QStringList{"space down", "focus elsewhere", "space up"} << 0;
        QTest::newRow("Return") << QStringList{"return"} << 1;
        QTest::newRow("Enter") << QStringList{"enter"} << 1;
        QTest::newRow("a screen reader's press") << QStringList{"click"} << 1;
        QTest::newRow("another key") << QStringList{"letter"} << 0;
        // The click step calls the button directly, past the window's event delivery, so the
        // button's own click() must refuse while disabled.
        QTest::newRow("disabled, by any way")
            << QStringList{"disable", "press", "release", "space down", "space up", "return", "click"} << 0;
        QTest::newRow("disabled while the pointer holds it")
            << QStringList{"press", "disable", "release"} << 0;
    }

    void pressesAndOnlyPresses() {
        QFETCH(QStringList, steps);
        QFETCH(int, clicks);
        Scene scene;
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
        // Key events sent to the window go to the item with active focus, so the button needs it
        // before the first key step.
        scene.button->forceActiveFocus(Qt::TabFocusReason);
        // Created after the focus is set, so it counts only what the steps cause.
        QSignalSpy clicked(scene.button, &PressableItem::clicked);
        QQuickWindow* window = &scene.window;
        for (const QString& step : steps) {
            if (step == QLatin1String("press")) {
                QTest::mousePress(window, Qt::LeftButton, {}, kOnTheButton);
            } else if (step == QLatin1String("release")) {
                QTest::mouseRelease(window, Qt::LeftButton, {}, kOnTheButton);
            } else if (step == QLatin1String("move away")) {
                QTest::mouseMove(window, kBesideIt);
            } else if (step == QLatin1String("release beside")) {
                QTest::mouseRelease(window, Qt::LeftButton, {}, kBesideIt);
            } else if (step == QLatin1String("space down")) {
                QTest::keyPress(window, Qt::Key_Space);
            } else if (step == QLatin1String("space repeat")) {
                // The last argument marks the event as an auto-repeat, which QTest::keyPress()
                // cannot do, so the event is built by hand. sendEvent() delivers it before
                // returning, so it may live on the stack.
                QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
                QCoreApplication::sendEvent(window, &repeat);
            } else if (step == QLatin1String("space up")) {
                QTest::keyRelease(window, Qt::Key_Space);
            } else if (step == QLatin1String("focus elsewhere")) {
                scene.elsewhere->forceActiveFocus(Qt::TabFocusReason);
            } else if (step == QLatin1String("return")) {
                QTest::keyClick(window, Qt::Key_Return);
            } else if (step == QLatin1String("enter")) {
                QTest::keyClick(window, Qt::Key_Enter);
            } else if (step == QLatin1String("letter")) {
                QTest::keyClick(window, Qt::Key_A);
            } else if (step == QLatin1String("click")) {
                scene.button->click();
            } else if (step == QLatin1String("disable")) {
                scene.button->setEnabled(false);
            } else {
                QFAIL(qPrintable(QStringLiteral("no step ") + step));
            }
        }
        // Compared exactly, after the last step: a held Space that clicked on its repeat as well
        // as its release would give 2 instead of 1.
        QCOMPARE(clicked.count(), clicks);
        // Holds for the rows without a click too: a press that was abandoned must not leave the
        // button looking held down.
        QVERIFY(!scene.button->isPressed());
    }

    // The ring shows where the keyboard brought the focus, not the pointer.
    void focusRingShowsForTheKeyboardOnly() {
        Scene scene;
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
        scene.button->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(scene.button->hasVisualFocus());
        QCOMPARE(scene.button->focusReason(), static_cast<int>(Qt::TabFocusReason));
        scene.elsewhere->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(!scene.button->hasVisualFocus());
        QTest::mouseClick(&scene.window, Qt::LeftButton, {}, kOnTheButton);
        QVERIFY(scene.button->hasActiveFocus());
        QVERIFY(!scene.button->hasVisualFocus());
        QCOMPARE(scene.button->focusReason(), static_cast<int>(Qt::MouseFocusReason));
        // The button still has focus from the mouse click, so it goes away first and Backtab then
        // brings it back as a new change of focus.
        scene.elsewhere->forceActiveFocus(Qt::TabFocusReason);
        scene.button->forceActiveFocus(Qt::BacktabFocusReason);
        QVERIFY(scene.button->hasVisualFocus());
    }
};

int main(int argc, char** argv) {
    // Has to come before the application object, whose constructor loads the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    PressableItemTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "pressable_item_test.moc"
