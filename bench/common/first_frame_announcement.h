#pragma once

// The start-up announcements of every program bench_first_frame starts (the
// client's through first_frame_reporter.cpp): the same lines, from the same
// threads, so the benchmark can set each program's own report against what
// the display shows. "orvanta: exposed" when the window is first exposed
// (its QML loaded and the window on screen, still empty), "orvanta: first
// frame" when its first frame has been swapped to the screen.
#include <QEvent>
#include <QObject>
#include <QQuickWindow>
#include <atomic>
#include <cstdio>
#include <memory>

namespace orvanta::bench {

inline void announceExposed() {
    std::fprintf(stderr, "orvanta: exposed\n");
    std::fflush(stderr);
}

class ExposureAnnouncement : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window != nullptr && window->isExposed()) {
            announceExposed();
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

inline void announceFirstFrame(QQuickWindow* window) {
    auto reported = std::make_shared<std::atomic_bool>(false);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [reported] {
            if (!reported->exchange(true)) {
                std::fprintf(stderr, "orvanta: first frame\n");
                std::fflush(stderr);
            }
        },
        Qt::DirectConnection);
    // Called as the window is first exposed (the client's reporter does),
    // it says so at once.
    if (window->isExposed()) {
        announceExposed();
    } else {
        window->installEventFilter(new ExposureAnnouncement(window));
    }
}

}  // namespace orvanta::bench
