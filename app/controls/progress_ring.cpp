/*
 * Draws an arc that grows, shrinks and turns, rebuilt as triangles for each painted frame. While
 * the ring is visible in a window, an endless animation writes the elapsed time and asks for a
 * repaint. The paint step turns that time into two angles with a pure function, builds a mesh from
 * them and copies it into the scene graph node. Where the arc stands depends on the elapsed time
 * alone; size and colour changes just ask for another repaint.
 */
#include "controls/progress_ring.h"

#include <QEasingCurve>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <vector>

namespace orvanta::app {

namespace {

// One turn of the ring, and one growth of the arc followed by its shrinking.
constexpr qint64 kTurnMs = 1568;
constexpr qint64 kGrowMs = 666;
constexpr double kLongestSweep = 270;
constexpr double kShortestSweep = 12;
// Where the animation starts: an arc half grown, so that the ring reads as
// one from its first frame on.
constexpr qint64 kFirstFrameMs = kGrowMs / 2;
// The soft edge, in pixels, that smooths the arc's outline.
constexpr float kFeather = 1.0f;

// Slow at both ends, fast in the middle: a quarter of the way gives 4 * 0.25^3 = 0.0625, and half
// way gives 0.5. The curve is built on the first call and only read after that.
double eased(double progress) {
    static const QEasingCurve curve(QEasingCurve::InOutCubic);
    return curve.valueForProgress(std::clamp(progress, 0.0, 1.0));
}

// The arc as triangles with colours: a solid band along the arc and a
// feather on each side fading to transparent, and a round end at each end.
class ArcMesh {
public:
    ArcMesh(QPointF centre, double radius, double stroke, QColor colour)
        : centre_(centre), radius_(radius), halfStroke_(stroke / 2), solid_(premultiplied(colour)) {}

    void addArc(double startRadians, double endRadians) {
        const double sweep = endRadians - startRadians;
        // One segment per started 7.5 degrees: a sweep of 100 degrees gives 13.3, so 14 segments.
        // The shortest arc, 12 degrees, gets 2.
        const int segments = std::max(2, static_cast<int>(std::ceil(std::abs(sweep) / (M_PI / 24))));
        const float inner = static_cast<float>(radius_ - halfStroke_);
        const float outer = static_cast<float>(radius_ + halfStroke_);
        // Each feather straddles the nominal edge, half a pixel to either side. Radius 22 and
        // stroke 4 give 19.5, 20.5, 23.5 and 24.5; the two middle rings are solid, the outer two
        // transparent.
        const float radii[4] = {inner - kFeather / 2, inner + kFeather / 2, outer - kFeather / 2,
                                outer + kFeather / 2};
        quint16 previous = 0;
        for (int step = 0; step <= segments; ++step) {
            const double angle = startRadians + sweep * step / segments;
            const QPointF direction(std::cos(angle), std::sin(angle));
            const quint16 first = vertexCount();
            for (int ring = 0; ring < 4; ++ring) {
                addVertex(centre_ + direction * radii[ring], ring == 1 || ring == 2);
            }
            // The first step has no earlier row of four vertices to join to. Each later one adds
            // three bands: feather, solid, feather.
            if (step > 0) {
                for (int band = 0; band < 3; ++band) {
                    addQuad(previous + band, previous + band + 1, first + band, first + band + 1);
                }
            }
            previous = first;
        }
        addRoundEnd(startRadians, -1);
        addRoundEnd(endRadians, +1);
    }

    // Replaces what the geometry held, since the number of vertices changes with the sweep. The
    // geometry must have been made with 16-bit indices and coloured 2D points, and the caller
    // marks it dirty.
    void fill(QSGGeometry& geometry) const {
        geometry.allocate(static_cast<int>(vertices_.size()), static_cast<int>(indices_.size()));
        std::copy(vertices_.begin(), vertices_.end(), geometry.vertexDataAsColoredPoint2D());
        std::copy(indices_.begin(), indices_.end(), geometry.indexDataAsUShort());
    }

private:
    struct Colour {
        uchar r, g, b, a;
    };
    // QSGVertexColorMaterial expects colours already multiplied by their alpha: a red of 200 at
    // alpha 128 is stored as 100.
    static Colour premultiplied(const QColor& colour) {
        const QColor rgb = colour.toRgb();
        const double alpha = rgb.alphaF();
        return {static_cast<uchar>(qRound(rgb.red() * alpha)),
                static_cast<uchar>(qRound(rgb.green() * alpha)),
                static_cast<uchar>(qRound(rgb.blue() * alpha)), static_cast<uchar>(rgb.alpha())};
    }

    // Indices are 16 bits wide. A full sweep of 270 degrees with both ends needs fewer than 200
    // vertices, far below that limit.
    quint16 vertexCount() const { return static_cast<quint16>(vertices_.size()); }

    void addVertex(QPointF at, bool solid) {
        QSGGeometry::ColoredPoint2D vertex;
        const Colour colour = solid ? solid_ : Colour{0, 0, 0, 0};
        vertex.set(static_cast<float>(at.x()), static_cast<float>(at.y()), colour.r, colour.g, colour.b,
                   colour.a);
        vertices_.push_back(vertex);
    }

    // a-b and c-d are opposite edges; the two triangles share the diagonal b-c. Passing the
    // corners in outline order instead would fold the quad over itself.
    void addQuad(quint16 a, quint16 b, quint16 c, quint16 d) {
        indices_.insert(indices_.end(), {a, b, c, b, d, c});
    }

    // A half disc on the arc's end at `angle`, bulging forwards (+1) or
    // backwards (-1) along the arc.
    void addRoundEnd(double angle, int forwards) {
        constexpr int kSteps = 8;
        const QPointF outward(std::cos(angle), std::sin(angle));
        // The tangent in the direction of growing angles, flipped for the arc's start so that the
        // half disc points away from the band.
        const QPointF along = QPointF(-outward.y(), outward.x()) * forwards;
        const QPointF end = centre_ + outward * radius_;
        const quint16 middle = vertexCount();
        addVertex(end, true);
        quint16 previous = 0;
        for (int step = 0; step <= kSteps; ++step) {
            const double turn = M_PI * step / kSteps;
            const QPointF direction = outward * std::cos(turn) + along * std::sin(turn);
            const quint16 first = vertexCount();
            addVertex(end + direction * (halfStroke_ - kFeather / 2), true);
            addVertex(end + direction * (halfStroke_ + kFeather / 2), false);
            if (step > 0) {
                // A fan around the middle fills the solid part; the quad after it is the feather.
                // `previous` and `first` are solid vertices, each followed by its transparent
                // partner.
                indices_.insert(indices_.end(), {middle, previous, first});
                addQuad(previous, previous + 1, first, first + 1);
            }
            previous = first;
        }
    }

    QPointF centre_;
    double radius_;
    double halfStroke_;
    Colour solid_;
    std::vector<QSGGeometry::ColoredPoint2D> vertices_;
    std::vector<quint16> indices_;
};

}  // namespace

RingArc ringArcAt(qint64 elapsedMs) {
    const qint64 cycleMs = 2 * kGrowMs;
    const qint64 cycles = elapsedMs / cycleMs;
    const qint64 inCycle = elapsedMs % cycleMs;
    double head = kLongestSweep;
    double tail = 0;
    if (inCycle < kGrowMs) {
        head = kLongestSweep * eased(static_cast<double>(inCycle) / kGrowMs);
    } else {
        tail = kLongestSweep * eased(static_cast<double>(inCycle - kGrowMs) / kGrowMs);
    }
    // Each growth starts where the last one's tail ended, while the whole
    // ring turns at its own pace.
    const double offset = std::fmod(kLongestSweep * static_cast<double>(cycles), 360.0);
    const double rotation = 360.0 * static_cast<double>(elapsedMs % kTurnMs) / kTurnMs;
    const double start = offset + rotation + tail;
    // The minimum sweep joins the cycles without a jump. Leaving rotation aside, a cycle ends with
    // its tail at 270 and its end at 270 + 12 = 282; the next starts at offset 270 with head 0,
    // again 270 to 282.
    return {start, offset + rotation + std::max(head, tail + kShortestSweep)};
}

ProgressRing::ProgressRing(QQuickItem* parent) : QQuickItem(parent), turning_(new Turning(this)) {
    setFlag(ItemHasContents);
    setImplicitSize(size_, size_);
}

ProgressRing::~ProgressRing() = default;

void ProgressRing::setSize(qreal size) {
    if (qFuzzyCompare(size, size_)) {
        return;
    }
    size_ = size;
    setImplicitSize(size_, size_);
    update();
    emit sizeChanged();
}

void ProgressRing::setColor(const QColor& color) {
    if (color == color_) {
        return;
    }
    color_ = color;
    update();
    emit colorChanged();
}

bool ProgressRing::running() const {
    return turning_->state() == QAbstractAnimation::Running;
}

void ProgressRing::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange) {
        followVisibility();
    }
}

void ProgressRing::followVisibility() {
    // A hidden ring asks for no frames: nothing else may be animating.
    const bool shouldRun = isVisible() && window() != nullptr;
    // Both visibility and window changes lead here, so a call that changes nothing must neither
    // restart the animation nor emit the signal.
    if (shouldRun == running()) {
        return;
    }
    if (shouldRun) {
        // A ring shown again starts from the half-grown arc, not from where it was hidden.
        elapsedMs_ = 0;
        turning_->start();
    } else {
        turning_->stop();
    }
    emit runningChanged();
}

// Only records the time and schedules a repaint; the arc is worked out later, in
// updatePaintNode().
void ProgressRing::Turning::updateCurrentTime(int currentTime) {
    ring_->elapsedMs_ = currentTime;
    ring_->update();
}

QSGNode* ProgressRing::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) {
    // The node returned last time, or null on the first paint. The cast holds because this method
    // returns no other node type.
    auto* node = static_cast<QSGGeometryNode*>(oldNode);
    if (node == nullptr) {
        node = new QSGGeometryNode;
        auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0,
                                         QSGGeometry::UnsignedShortType);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGVertexColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    const double side = std::min(width(), height());
    // A size of 48 gives a stroke of 4; below 24 the stroke stays at 2 pixels.
    const double stroke = std::max(2.0, size_ / 12);
    const RingArc arc = ringArcAt(kFirstFrameMs + elapsedMs_);
    // Degrees from twelve o'clock, clockwise, on a screen whose y grows
    // downwards: 0 radians is three o'clock.
    const auto radians = [](double degrees) { return qDegreesToRadians(degrees - 90); };
    // The radius runs to the middle of the stroke, so half a stroke is taken off each side: 48
    // across with stroke 4 gives 22.
    ArcMesh mesh(QPointF(width() / 2, height() / 2), (side - stroke) / 2, stroke, color_);
    mesh.addArc(radians(arc.startDegrees), radians(arc.endDegrees));
    mesh.fill(*node->geometry());
    // The colour sits in the vertices, so this flag covers colour changes too and the material is
    // never touched again.
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}

}  // namespace orvanta::app
