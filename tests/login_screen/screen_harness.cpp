/*
 * Builds a test window around the same composition the application uses, with fakes plugged in for
 * processes, the login exchange, the clipboard and the browser. Construction hands the fakes to
 * the composition, registers it with the view's engine and only then loads the QML, waiting until
 * the window is active. Tests then look up visible items by walking the item tree from the
 * window's content item, and drive them with synthetic mouse and key events. What the application
 * does in return lands in the fakes and in public fields such as the handed-over sessions, where
 * tests read it.
 */
#include "screen_harness.h"

#include <QAccessible>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "controls/accessible_extras.h"
#include "shell/app_types.h"

namespace orvanta::app::testing {

namespace {

// Every item under `root`, depth first in declaration order; popups are
// reached through the overlay, which is part of the window's item tree.
QQuickItem* findItem(QQuickItem* root, const std::function<bool(QQuickItem*)>& matches) {
    if (root == nullptr) {
        return nullptr;
    }
    // An item hidden through an ancestor also counts as not visible, so a match inside a hidden
    // screen is skipped. The item itself is tested before its children, which makes the outermost
    // match win.
    if (root->isVisible() && matches(root)) {
        return root;
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, matches)) {
            return found;
        }
    }
    return nullptr;
}

// A popup is visible but not yet opened while its enter transition runs, so testing both
// properties counts a dialog from the moment it appears. The search follows object ownership, not
// the visual tree that findItem walks.
QList<QObject*> openDialogs(QQuickItem* root) {
    QList<QObject*> open;
    for (QObject* dialog : root->findChildren<QObject*>(QStringLiteral("errorDialog"))) {
        if (dialog->property("opened").toBool() || dialog->property("visible").toBool()) {
            open.append(dialog);
        }
    }
    return open;
}

}  // namespace

void prepareScreenTests() {
    // The style has to be chosen before any QML that imports the controls is loaded; later calls
    // have no effect.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    registerAppTypes();
}

AppParts ScreenHarness::fakeParts() {
    AppParts parts;
    // The service the fakes stand in for, whatever the environment holds.
    parts.environment = [](const char*) { return QString(); };
    LoginSettings settings;
    // The host comes out of the endpoint constant, here "centre.test", so the two cannot drift
    // apart.
    settings.serviceHost = QUrl(kLoginEndpoint).host();
    parts.settings = settings;
    parts.processRunner = &runner;
    parts.loginExchange = &exchange;
    parts.clipboard = &clipboard;
    // Without the engine's browser plug-in a dashboard shows its error body,
    // which is enough to see what a login handed over.
    parts.browser = [] { return nullptr; };
    parts.debugPrint = [this](const QString& line) { printed.append(line); };
    parts.prepareForLogin = [this] { ++loginPreparations; };
    // The global is read at each call, not captured, so a test can set it before the login screen
    // asks.
    parts.browserProblem = [] { return browserProblemForNewScreens; };
    parts.sessionObserver = [this](const SessionHandoff& session) { handoffs.append(session); };
    parts.assetsUrl = QUrl::fromLocalFile(QStringLiteral(ORVANTA_TEST_ASSETS_FOLDER));
    return parts;
}

// fakeParts() takes the addresses of the fakes and captures this, so those members must stay
// declared before composition_ to be constructed by the time it runs.
ScreenHarness::ScreenHarness(const QUrl& root, QSize size) : composition_(fakeParts()) {
    view_ = std::make_unique<QQuickView>();
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->resize(size);
    // The same composition as the application's, with fakes for its parts.
    composition_.registerWith(*view_->engine());
    view_->setSource(root);
    // A load failure only prints the QML errors; the constructor still finishes, so a test must
    // check for the items it needs.
    if (view_->status() != QQuickView::Ready) {
        qWarning() << view_->errors();
    }
    view_->show();
    view_->requestActivate();
    if (!QTest::qWaitForWindowActive(view_.get())) {
        qWarning("the test window did not become active");
    }
}

ScreenHarness::~ScreenHarness() {
    // Whatever still waits is let go before its fakes go, so no suspended
    // routine outlives this test.
    view_.reset();
    exchange.releaseWithError("test over");
    runner.fail();
}

QQuickItem* ScreenHarness::loginScreen() const {
    return findItem(view_->contentItem(),
                    [](QQuickItem* item) { return item->objectName() == QLatin1String("loginScreen"); });
}

LoginScreenState* ScreenHarness::state() const {
    QQuickItem* screen = loginScreen();
    return screen ? screen->findChild<LoginScreenState*>(QStringLiteral("loginScreenState")) : nullptr;
}

QQuickItem* ScreenHarness::byObjectName(const QString& name) const {
    return findItem(view_->contentItem(), [&](QQuickItem* item) { return item->objectName() == name; });
}

// An item without an accessible interface yields an empty string, so searching for an empty name
// would match the first such visible item.
QString ScreenHarness::accessibleName(QQuickItem* item) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

QQuickItem* ScreenHarness::byAccessibleName(const QString& name) const {
    return findItem(view_->contentItem(), [&](QQuickItem* item) { return accessibleName(item) == name; });
}

// The address goes in as process output and not straight into the state, so the application's own
// handling runs and callers wait for its result.
void ScreenHarness::discover(const QString& address) {
    runner.finish(ProcessOutcome{0, listingWithEthernetAddress(address)});
}

void ScreenHarness::click(QQuickItem* item) {
    if (item == nullptr) {
        // qFail records the failure but does not leave the calling test, hence the explicit
        // return.
        QTest::qFail("no item to click", __FILE__, __LINE__);
        return;
    }
    // Scene coordinates equal window coordinates here. An unscaled 100 by 40 item placed at (200,
    // 300) is clicked at (250, 320).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view_.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// The click gives the field focus, since key events go to the window and not to an item. Text must
// be Latin-1: toLatin1() turns other characters into 0.
void ScreenHarness::typeInto(QQuickItem* field, const QString& text) {
    click(field);
    for (const QChar character : text) {
        QTest::keyClick(view_.get(), character.toLatin1());
    }
}

// Focus is forced without a click, so the mouse plays no part; the field must not be null.
void ScreenHarness::pressEnterIn(QQuickItem* field) {
    field->forceActiveFocus();
    QTest::keyClick(view_.get(), Qt::Key_Return);
}

QObject* ScreenHarness::errorDialog() const {
    const QList<QObject*> open = openDialogs(view_->contentItem());
    // With several dialogs open this is the last one the search lists; openErrorDialogCount()
    // tells whether there are more.
    return open.isEmpty() ? nullptr : open.last();
}

int ScreenHarness::openErrorDialogCount() const {
    return openDialogs(view_->contentItem()).size();
}

QString ScreenHarness::errorMessage() const {
    QObject* dialog = errorDialog();
    return dialog ? dialog->property("message").toString() : QString();
}

}  // namespace orvanta::app::testing
