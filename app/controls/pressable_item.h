#pragma once

#include <QtQml/qqmlregistration.h>
#include <QQuickItem>

namespace orvanta::app {

// What every button of the client does, on a plain Qt Quick item (no Qt
// Quick Controls or templates are loaded for it): it is pressed by the
// pointer (clicked when released over it), by Space (clicked when released),
// by Return and Enter, and by a screen reader's press action (click());
// pressing it or Tab gives it the keyboard. It says whether it is pressed,
// hovered, and has the keyboard because the keyboard brought it there
// (visualFocus, when its focus ring shows), and why it last got the keyboard
// (focusReason, as a control keeps it). A disabled one takes no press.
class PressableItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool pressed READ isPressed NOTIFY pressedChanged FINAL)
    Q_PROPERTY(bool hovered READ isHovered NOTIFY hoveredChanged FINAL)
    Q_PROPERTY(bool visualFocus READ hasVisualFocus NOTIFY visualFocusChanged FINAL)
    Q_PROPERTY(int focusReason READ focusReason WRITE setFocusReason NOTIFY focusReasonChanged FINAL)

public:
    explicit PressableItem(QQuickItem* parent = nullptr);

    bool isPressed() const { return pointerPressed_ || keyPressed_; }
    bool isHovered() const { return hovered_; }
    bool hasVisualFocus() const;
    int focusReason() const { return focusReason_; }
    void setFocusReason(int reason);

    // A press as a screen reader asks for one.
    Q_INVOKABLE void click();

signals:
    void clicked();
    void pressedChanged();
    void hoveredChanged();
    void visualFocusChanged();
    void focusReasonChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void setPointerPressed(bool pressed);
    void setKeyPressed(bool pressed);
    void setHovered(bool hovered);

    bool pointerPressed_ = false;
    bool keyPressed_ = false;
    bool hovered_ = false;
    int focusReason_ = Qt::OtherFocusReason;
};

}  // namespace orvanta::app
