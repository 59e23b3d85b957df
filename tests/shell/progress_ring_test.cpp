// The progress ring's arc over its animation: always a visible arc that
// never spans the whole ring, and moving smoothly from frame to frame,
// also where one growth ends and the next begins.
#include <QTest>
#include <cmath>

#include "controls/progress_ring.h"

using orvanta::app::RingArc;
using orvanta::app::ringArcAt;

class ProgressRingTest : public QObject {
    Q_OBJECT

private slots:
    void arcStaysBetweenItsShortestAndLongestSweep() {
        for (qint64 ms = 0; ms < 20000; ms += 7) {
            const RingArc arc = ringArcAt(ms);
            const double sweep = arc.endDegrees - arc.startDegrees;
            QVERIFY2(sweep >= 12 - 1e-9 && sweep <= 270 + 1e-9, qPrintable(QString::number(ms)));
        }
    }

    // At 60 frames a second, neither end of the arc jumps: a jump shows as
    // a flicker, most likely at the turn from one cycle to the next.
    void endsMoveSmoothlyFromFrameToFrame() {
        const auto wrapped = [](double degrees) {
            const double d = std::fmod(degrees, 360.0);
            return d < 0 ? d + 360 : d;
        };
        const auto distance = [&](double a, double b) {
            const double d = std::abs(wrapped(a) - wrapped(b));
            return std::min(d, 360 - d);
        };
        RingArc previous = ringArcAt(0);
        for (qint64 ms = 16; ms < 20000; ms += 16) {
            const RingArc arc = ringArcAt(ms);
            QVERIFY2(distance(arc.startDegrees, previous.startDegrees) < 25,
                     qPrintable(QStringLiteral("start jumps at %1 ms").arg(ms)));
            QVERIFY2(distance(arc.endDegrees, previous.endDegrees) < 25,
                     qPrintable(QStringLiteral("end jumps at %1 ms").arg(ms)));
            previous = arc;
        }
    }
};

QTEST_GUILESS_MAIN(ProgressRingTest)
#include "progress_ring_test.moc"
