#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractAnimation>
#include <QColor>
#include <QQuickItem>

namespace orvanta::app {

// Where the arc of an indeterminate progress ring stands at a moment of its
// animation: from `startDegrees` to `endDegrees`, clockwise, counted from
// twelve o'clock. Pure: the item draws whatever this says.
struct RingArc {
    double startDegrees = 0;
    double endDegrees = 0;
};
RingArc ringArcAt(qint64 elapsedMs);

// Material 3's indeterminate circular progress indicator: an arc that grows
// and shrinks as it turns, in a theme colour, with a stroke a twelfth of its
// size and round ends. The scene graph draws it from triangles, so it shows
// in the very first frame of its window, with no image to paint first. It
// turns only while it is visible. It is decoration: the control or text
// beside it says what runs. Give it the theme's colour for it (`color`).
class ProgressRing : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    explicit ProgressRing(QQuickItem* parent = nullptr);
    ~ProgressRing() override;

    qreal size() const { return size_; }
    void setSize(qreal size);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    bool running() const;

signals:
    void sizeChanged();
    void colorChanged();
    void runningChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    // Runs on the animation driver of the window, frame by frame.
    class Turning final : public QAbstractAnimation {
    public:
        explicit Turning(ProgressRing* ring) : QAbstractAnimation(ring), ring_(ring) {}
        int duration() const override { return -1; }

    protected:
        void updateCurrentTime(int currentTime) override;

    private:
        ProgressRing* ring_;
    };

    void followVisibility();

    qreal size_ = 48;
    QColor color_;
    qint64 elapsedMs_ = 0;
    Turning* turning_;
};

}  // namespace orvanta::app
