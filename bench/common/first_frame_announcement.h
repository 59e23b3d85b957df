#pragma once

// The first-frame announcement of every program bench_first_frame starts
// (the client's through first_frame_reporter.cpp): the same line, from the
// same (render) thread, so the benchmark can set each program's own report
// against what the display shows.
#include <QObject>
#include <QQuickWindow>
#include <atomic>
#include <cstdio>
#include <memory>

namespace orvanta::bench {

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
}

}  // namespace orvanta::bench
