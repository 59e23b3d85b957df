// Waits for a coroutine on a nested event loop, for a limited time: every
// wait of orvanta-check ends, with or without the coroutine's result.
#pragma once

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace orvanta::check {

namespace detail {

template <typename T>
struct Waiting {
    std::optional<T> value;
    std::exception_ptr error;
    QEventLoop* loop = nullptr;
};

// Owns its arguments in its own frame, so it may outlive the wait.
template <typename T>
QCoro::Task<> deliverTo(QCoro::Task<T> task, std::shared_ptr<Waiting<T>> waiting) {
    try {
        waiting->value = co_await task;
    } catch (...) {
        waiting->error = std::current_exception();
    }
    if (waiting->loop != nullptr) {
        waiting->loop->quit();
    }
}

}  // namespace detail

// The task's result, or nothing when `limit` passed first; the task's
// exception is thrown here. A task that is still running when the limit
// passes goes on by itself and its result is dropped.
template <typename T>
std::optional<T> waitWithin(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    auto waiting = std::make_shared<detail::Waiting<T>>();
    QEventLoop loop;
    waiting->loop = &loop;
    QCoro::Task<> delivery = detail::deliverTo(std::move(task), waiting);
    if (!delivery.isReady()) {
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    waiting->loop = nullptr;
    if (waiting->error) {
        std::rethrow_exception(waiting->error);
    }
    return std::move(waiting->value);
}

}  // namespace orvanta::check
