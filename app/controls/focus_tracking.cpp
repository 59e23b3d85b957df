/*
 * Answers QML's questions about keyboard focus from the items' own state and keeps none itself; a
 * null item yields null, false or Qt::OtherFocusReason.
 */
#include "controls/focus_tracking.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

namespace orvanta::app {

QQuickItem* FocusTracking::activeFocusItemOf(QQuickItem* item) const {
    return item != nullptr && item->window() != nullptr ? item->window()->activeFocusItem() : nullptr;
}

bool FocusTracking::isTabStopWithin(QQuickItem* item, QQuickItem* ancestor) const {
    // isAncestorOf() is false for an item and itself, which is what leaves `ancestor` out.
    return item != nullptr && ancestor != nullptr && item->activeFocusOnTab() && ancestor->isAncestorOf(item);
}

int FocusTracking::reasonOf(QQuickItem* item) const {
    // Qt Quick's controls keep it as a property; plain items keep none.
    const QVariant reason = item != nullptr ? item->property("focusReason") : QVariant();
    return reason.isValid() ? reason.toInt() : static_cast<int>(Qt::OtherFocusReason);
}

}  // namespace orvanta::app
