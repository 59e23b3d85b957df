/*
 * Shows the page item of a bound controller inside this item and gives it back when the binding,
 * the page or this item goes. A binding change and the pageItemChanged signal both lead to
 * adoptPageItem, which drops the old page, takes the new one as a child and fits it. Later size
 * and filter changes repeat the fit. The page belongs to someone else, so it is never deleted
 * here.
 */
#include "browser_display.h"

namespace orvanta::webview {

BrowserDisplay::BrowserDisplay(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemIsFocusScope);
    setActiveFocusOnTab(true);
}

BrowserDisplay::~BrowserDisplay() {
    letGoOfPageItem();
}

void BrowserDisplay::setController(QObject* controller) {
    auto* binding = qobject_cast<DisplayBinding*>(controller);
    if (binding == binding_) {
        return;
    }
    // The old binding is cut off first, so its later page changes cannot reach a display that now
    // follows another controller.
    QObject::disconnect(bindingConnection_);
    letGoOfPageItem();
    binding_ = binding;
    if (binding_) {
        bindingConnection_ =
            connect(binding_, &DisplayBinding::pageItemChanged, this, &BrowserDisplay::adoptPageItem);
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
        // A page that arrives while this item has the focus takes over the keyboard at once;
        // otherwise it becomes the focus item of this scope and waits.
        if (hasActiveFocus()) {
            shown_->forceActiveFocus();
        } else {
            shown_->setFocus(true);
        }
    }
}

void BrowserDisplay::letGoOfPageItem() {
    // If another display has already taken the page as its child, hiding or unparenting it here
    // would blank that display, so it is only forgotten.
    if (shown_ && shown_->parentItem() == this) {
        shown_->setVisible(false);
        shown_->setParentItem(nullptr);
    }
    shown_.clear();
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
    QQuickItem::focusInEvent(event);
    if (shown_) {
        shown_->forceActiveFocus();
    }
}

}  // namespace orvanta::webview
