#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <chrono>

namespace orvanta::app {

// The time and size limits of one attempt.
struct ExchangeLimits {
    // From the start of the send until the TLS session with the server is up.
    std::chrono::milliseconds connection{std::chrono::seconds(20)};
    // From the start of the send until the final response head has arrived.
    std::chrono::milliseconds responseHead{std::chrono::seconds(30)};
    // A login answer is a small JSON object; anything this large is refused
    // rather than held in memory.
    qint64 maxBodyBytes = 16 * 1024 * 1024;
};

// Watches one reply: enforces the limits Qt has no setting for, by aborting
// the reply, and remembers which host the reply is talking to after
// redirects.
class ReplyDeadlines : public QObject {
    Q_OBJECT

public:
    enum class Trip { None, Connection, ResponseHead, BodyTooLarge };

    ReplyDeadlines(QNetworkReply* reply, const ExchangeLimits& limits);

    Trip trip() const { return trip_; }
    const QUrl& currentUrl() const { return currentUrl_; }

private:
    void onMetaData();
    void onBodyData();
    void headArrived();
    void tripWith(Trip trip);

    QPointer<QNetworkReply> reply_;
    QUrl currentUrl_;
    qint64 maxBodyBytes_;
    QTimer connectionTimer_;
    QTimer headTimer_;
    Trip trip_ = Trip::None;
};

// "20 s" or "250 ms", for error texts that name the limit that ran out.
QString describeLimit(std::chrono::milliseconds limit);

}  // namespace orvanta::app
