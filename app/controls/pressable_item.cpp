/*
 * Turns the left button, Space, Return and Enter into one clicked signal, and tracks hover, press
 * and the reason for focus. Pointer and Space each have a flag set on press, and a release clicks
 * only if its flag still stands. Losing the mouse grab, the focus or the enabled state clears the
 * flags concerned, which cancels the press.
 */
#include "controls/pressable_item.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace orvanta::app {

PressableItem::PressableItem(QQuickItem* parent) : QQuickItem(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    setActiveFocusOnTab(true);
}

bool PressableItem::hasVisualFocus() const {
    // True after Tab, false after a mouse press, since mousePressEvent() takes the focus with
    // Qt::MouseFocusReason.
    return hasActiveFocus() &&
           (focusReason_ == Qt::TabFocusReason || focusReason_ == Qt::BacktabFocusReason ||
            focusReason_ == Qt::ShortcutFocusReason);
}

void PressableItem::setFocusReason(int reason) {
    if (focusReason_ == reason) {
        return;
    }
    // Read before the change: with active focus, going from Qt::MouseFocusReason to
    // Qt::TabFocusReason turns false into true and emits; going from Tab to Backtab does not.
    const bool visualBefore = hasVisualFocus();
    focusReason_ = reason;
    emit focusReasonChanged();
    if (hasVisualFocus() != visualBefore) {
        emit visualFocusChanged();
    }
}

void PressableItem::click() {
    if (isEnabled()) {
        emit clicked();
    }
}

void PressableItem::mousePressEvent(QMouseEvent* event) {
    forceActiveFocus(Qt::MouseFocusReason);
    setPointerPressed(true);
    event->accept();
}

void PressableItem::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPressed = pointerPressed_;
    // Cleared before click(), so that handlers of clicked find the pointer press already over.
    setPointerPressed(false);
    event->accept();
    if (wasPressed && contains(event->position())) {
        click();
    }
}

void PressableItem::mouseUngrabEvent() {
    // Another item may take the grab mid-press, as a Flickable does when it scrolls; the press
    // then ends without a click.
    setPointerPressed(false);
}

void PressableItem::hoverEnterEvent(QHoverEvent* event) {
    setHovered(true);
    event->accept();
}

void PressableItem::hoverLeaveEvent(QHoverEvent* event) {
    setHovered(false);
    event->accept();
}

void PressableItem::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Space:
            // Repeats of a held Space are swallowed, so that they cannot revive a cancelled press.
            if (!event->isAutoRepeat()) {
                setKeyPressed(true);
            }
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            click();
            return;
        default:
            QQuickItem::keyPressEvent(event);
    }
}

void PressableItem::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        const bool wasPressed = keyPressed_;
        setKeyPressed(false);
        event->accept();
        if (wasPressed) {
            click();
        }
        return;
    }
    QQuickItem::keyReleaseEvent(event);
}

void PressableItem::focusInEvent(QFocusEvent* event) {
    QQuickItem::focusInEvent(event);
    if (focusReason_ != event->reason()) {
        focusReason_ = event->reason();
        emit focusReasonChanged();
    }
    // Emitted without comparing: active focus may already be set when the event arrives, so a
    // before and after check could miss the change.
    emit visualFocusChanged();
}

void PressableItem::focusOutEvent(QFocusEvent* event) {
    QQuickItem::focusOutEvent(event);
    // Space held as the keyboard went elsewhere presses nothing.
    setKeyPressed(false);
    emit visualFocusChanged();
}

void PressableItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemEnabledHasChanged && !value.boolValue) {
        setPointerPressed(false);
        setKeyPressed(false);
        setHovered(false);
    }
}

void PressableItem::setPointerPressed(bool pressed) {
    if (pointerPressed_ == pressed) {
        return;
    }
    // Compares isPressed(), not the flag, so that pressedChanged tells only of changes in the
    // combined state.
    const bool before = isPressed();
    pointerPressed_ = pressed;
    if (isPressed() != before) {
        emit pressedChanged();
    }
}

void PressableItem::setKeyPressed(bool pressed) {
    if (keyPressed_ == pressed) {
        return;
    }
    const bool before = isPressed();
    keyPressed_ = pressed;
    if (isPressed() != before) {
        emit pressedChanged();
    }
}

void PressableItem::setHovered(bool hovered) {
    if (hovered_ != hovered) {
        hovered_ = hovered;
        emit hoveredChanged();
    }
}

}  // namespace orvanta::app
