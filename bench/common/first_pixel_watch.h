// Watches an X display from outside the program being measured: the moment
// every watched point of the screen turns from black to a colour is the
// moment the program's first frame reached the screen. It needs nothing from
// the program, so every contender is timed alike.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QString>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

struct xcb_connection_t;

namespace orvanta::bench {

class FirstPixelWatch {
public:
    struct Point {
        int x = 0;
        int y = 0;
    };
    struct Sight {
        // On the clock given to start().
        qint64 elapsedNs = 0;
        // The colour (0xRRGGBB) seen at each point, in order.
        std::vector<unsigned> colours;
        // What the screen showed in the area given to start(), taken right
        // after the sight (null when no area was given).
        QImage picture;
    };

    // Points in screen coordinates. Several points make a frame count only
    // once it is whole: a window's background alone lights one of them.
    FirstPixelWatch(const QString& display, std::vector<Point> points);
    ~FirstPixelWatch();
    FirstPixelWatch(const FirstPixelWatch&) = delete;
    FirstPixelWatch& operator=(const FirstPixelWatch&) = delete;

    bool connected() const { return connection_ != nullptr; }
    // Every point is black: no window covers them (any more).
    bool allBlack();
    // Polls the points every half millisecond on a thread of its own until
    // every one shows a colour, or until stop(). With an area, it also takes
    // a picture of that part of the screen the moment it sees the frame.
    void start(const QElapsedTimer& clock, QRect pictureArea = {});
    // The sight, once the watch ended with one.
    std::optional<Sight> stop();
    bool seen() const { return seen_.load(); }

private:
    std::optional<std::vector<unsigned>> coloursNow();
    QImage pictureOf(QRect area);

    xcb_connection_t* connection_ = nullptr;
    unsigned root_ = 0;
    std::vector<Point> points_;
    std::thread poller_;
    std::atomic_bool stopping_{false};
    std::atomic_bool seen_{false};
    Sight sight_;
};

}  // namespace orvanta::bench
