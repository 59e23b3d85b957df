#include "browser_display.h"

#include <QQuickWindow>

#include "page_accessibility.h"

namespace orvanta::webview {

namespace {

// The web engine's item that draws the page and takes its input.
bool drawsThePage(const QObject* object) {
    return object->inherits("QtWebEngineCore::RenderWidgetHostViewQtDelegateItem");
}

}  // namespace

BrowserDisplay::BrowserDisplay(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemIsFocusScope);
    // Not a Tab stop of its own: the page's item is, so that Tab and
    // Shift+Tab reach the page's first and last elements, and the page hands
    // the keyboard back to the items before and after it.
    setActiveFocusOnTab(false);
    usePageInterfaces();
    announcementTimer_.setSingleShot(true);
    connect(&announcementTimer_, &QTimer::timeout, this, &BrowserDisplay::sayDueAnnouncements);
}

BrowserDisplay::~BrowserDisplay() {
    letGoOfPageItem();
}

void BrowserDisplay::setController(QObject* controller) {
    auto* binding = qobject_cast<DisplayBinding*>(controller);
    if (binding == binding_) {
        return;
    }
    QObject::disconnect(bindingConnection_);
    QObject::disconnect(announcementConnection_);
    QObject::disconnect(escapeConnection_);
    letGoOfPageItem();
    binding_ = binding;
    if (binding_) {
        bindingConnection_ =
            connect(binding_, &DisplayBinding::pageItemChanged, this, &BrowserDisplay::adoptPageItem);
        announcementConnection_ =
            connect(binding_, &DisplayBinding::announced, this, &BrowserDisplay::takeAnnouncement);
        escapeConnection_ =
            connect(binding_, &DisplayBinding::escapeNotUsed, this, &BrowserDisplay::leavePage);
    }
    adoptPageItem();
    emit controllerChanged();
}

void BrowserDisplay::setFilterQuality(const QString& quality) {
    if (quality == filterQuality_) {
        return;
    }
    filterQuality_ = quality;
    fitPageItem();
    emit filterQualityChanged();
}

void BrowserDisplay::adoptPageItem() {
    QQuickItem* page = binding_ ? binding_->pageItem() : nullptr;
    if (page == shown_) {
        return;
    }
    letGoOfPageItem();
    shown_ = page;
    if (shown_) {
        shown_->setParentItem(this);
        shown_->setVisible(true);
        fitPageItem();
        showPageToAssistiveTechnology(shown_);
        partsConnection_ =
            connect(shown_, &QQuickItem::childrenChanged, this, &BrowserDisplay::watchPageParts);
        watchPageParts();
        if (hasActiveFocus()) {
            shown_->forceActiveFocus();
        } else {
            shown_->setFocus(true);
        }
    }
}

void BrowserDisplay::watchPageParts() {
    if (!shown_) {
        return;
    }
    // The engine makes the item that draws the page, and makes it again when
    // the page's process changes: each one is watched for the keyboard
    // coming to it.
    for (QQuickItem* part : shown_->childItems()) {
        if (drawsThePage(part)) {
            part->installEventFilter(this);
        }
    }
}

bool BrowserDisplay::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && shown_ && drawsThePage(watched)) {
        pageTakesKeyboard(this, static_cast<QFocusEvent*>(event)->reason());
    }
    return QQuickItem::eventFilter(watched, event);
}

void BrowserDisplay::letGoOfPageItem() {
    QObject::disconnect(partsConnection_);
    if (shown_) {
        for (QQuickItem* part : shown_->childItems()) {
            part->removeEventFilter(this);
        }
        hidePageFromAssistiveTechnology();
    }
    if (shown_ && shown_->parentItem() == this) {
        shown_->setVisible(false);
        shown_->setParentItem(nullptr);
    }
    shown_.clear();
    pacer_.clear();
    announcementTimer_.stop();
}

void BrowserDisplay::fitPageItem() {
    if (!shown_) {
        return;
    }
    shown_->setPosition(QPointF(0, 0));
    shown_->setSize(size());
    // "none" draws the page texture pixel for pixel, without smoothing.
    const bool smooth = filterQuality_ != QStringLiteral("none");
    shown_->setSmooth(smooth);
    shown_->setAntialiasing(smooth);
}

void BrowserDisplay::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    fitPageItem();
}

void BrowserDisplay::focusInEvent(QFocusEvent* event) {
    // Not the base class's: it would name this container to screen readers
    // as the focus, just before the page names the element that took it.
    event->accept();
    if (shown_) {
        shown_->forceActiveFocus(event->reason());
    }
}

void BrowserDisplay::leavePage() {
    // To the title bar: the first control after the page in the Tab order,
    // where Tab past the page's last element goes too.
    QQuickItem* focused = window() != nullptr ? window()->activeFocusItem() : nullptr;
    if (focused == nullptr || !shown_ || !(focused == shown_ || shown_->isAncestorOf(focused))) {
        return;
    }
    QQuickItem* next = focused->nextItemInFocusChain(true);
    if (next != nullptr && next != focused && !shown_->isAncestorOf(next)) {
        next->forceActiveFocus(Qt::TabFocusReason);
    }
}

void BrowserDisplay::pageFocusTold() {
    pacer_.heardOther(AnnouncementPacer::Clock::now());
    if (!pacer_.idle()) {
        sayDueAnnouncements();
    }
}

void BrowserDisplay::takeAnnouncement(const Announcement& announcement) {
    pacer_.add(announcement);
    sayDueAnnouncements();
}

void BrowserDisplay::sayDueAnnouncements() {
    const auto now = AnnouncementPacer::Clock::now();
    while (const std::optional<Announcement> due = pacer_.takeDue(now)) {
        announceFromPage(shown_, due->text);
    }
    if (const auto next = pacer_.nextDue()) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*next - now);
        announcementTimer_.start(std::max(wait, std::chrono::milliseconds(1)));
    }
}

}  // namespace orvanta::webview
