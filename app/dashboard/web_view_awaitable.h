// Lets a coroutine wait for a web-view completion. A failure comes back as a
// thrown WebViewFailure carrying the browser's description.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "orvanta/webview_service.h"

namespace orvanta::app {

// A failure whose display text is its description, shown as it is.
class DisplayableFailure : public std::exception {
public:
    explicit DisplayableFailure(QString displayText)
        : displayText_(std::move(displayText)), utf8_(displayText_.toUtf8()) {}
    const QString& displayText() const { return displayText_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString displayText_;
    QByteArray utf8_;
};

// The application's own failure: its display text reads "Exception: "
// followed by its message.
class ApplicationException : public DisplayableFailure {
public:
    explicit ApplicationException(const QString& message)
        : DisplayableFailure(QStringLiteral("Exception: ") + message) {}
};

template <typename T>
class CompletionAwaitable {
public:
    using Start = std::function<void(std::function<void(webview::Outcome<T>)>)>;

    explicit CompletionAwaitable(Start start) : start_(std::move(start)) {}

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> waiting) {
        auto shared = shared_;
        shared->waiting = waiting;
        start_([shared](webview::Outcome<T> outcome) {
            shared->outcome = std::move(outcome);
            if (!shared->insideStart) {
                shared->waiting.resume();
            }
        });
        shared->insideStart = false;
        // An answer given from inside the call needs no suspension.
        return !shared->outcome.has_value();
    }

    T await_resume() {
        webview::Outcome<T>& outcome = *shared_->outcome;
        if (outcome.failure) {
            throw DisplayableFailure(outcome.failure->description);
        }
        return std::move(outcome.value);
    }

private:
    struct Shared {
        std::coroutine_handle<> waiting;
        std::optional<webview::Outcome<T>> outcome;
        bool insideStart = true;
    };
    Start start_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

template <typename T>
CompletionAwaitable<T> completionOf(typename CompletionAwaitable<T>::Start start) {
    return CompletionAwaitable<T>(std::move(start));
}

}  // namespace orvanta::app
