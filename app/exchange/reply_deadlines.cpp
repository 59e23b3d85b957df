/*
 * Enforces time and size limits on one network reply by aborting it, and keeps which limit was
 * hit. Both timers start with the object and are stopped by the reply's own signals; a timeout or
 * too many bytes leads to tripWith(), where the first cause wins. The object is a child of the
 * reply and is destroyed with it.
 */
#include "exchange/reply_deadlines.h"

namespace orvanta::app {

ReplyDeadlines::ReplyDeadlines(QNetworkReply* reply, const ExchangeLimits& limits)
    : QObject(reply), reply_(reply), currentUrl_(reply->url()), maxBodyBytes_(limits.maxBodyBytes) {
    for (QTimer* timer : {&connectionTimer_, &headTimer_}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&connectionTimer_, &QTimer::timeout, this, [this] { tripWith(Trip::Connection); });
    connect(&headTimer_, &QTimer::timeout, this, [this] { tripWith(Trip::ResponseHead); });
    // Only the connection limit ends with the TLS handshake; the head timer runs on.
    connect(reply, &QNetworkReply::encrypted, this, [this] { connectionTimer_.stop(); });
    connect(reply, &QNetworkReply::redirected, this,
            [this](const QUrl& target) { currentUrl_ = currentUrl_.resolved(target); });
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyDeadlines::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &ReplyDeadlines::onBodyData);
    connect(reply, &QNetworkReply::finished, this, [this] {
        connectionTimer_.stop();
        headTimer_.stop();
    });
    connectionTimer_.start(limits.connection);
    headTimer_.start(limits.responseHead);
}

void ReplyDeadlines::onMetaData() {
    // The head of a redirect that is being followed is not the answer; the
    // limit runs on until the final head.
    if (reply_->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid()) {
        return;
    }
    headArrived();
    const QVariant declaredLength = reply_->header(QNetworkRequest::ContentLengthHeader);
    // A declared length over the limit is refused before the body is read; onBodyData() covers
    // answers that declare none.
    if (declaredLength.isValid() && declaredLength.toLongLong() > maxBodyBytes_) {
        tripWith(Trip::BodyTooLarge);
    }
}

void ReplyDeadlines::onBodyData() {
    headArrived();
    // This counts bytes received but not yet read, so it measures the whole body only while nobody
    // reads from the reply early.
    if (reply_->bytesAvailable() > maxBodyBytes_) {
        tripWith(Trip::BodyTooLarge);
    }
}

void ReplyDeadlines::headArrived() {
    connectionTimer_.stop();
    headTimer_.stop();
}

void ReplyDeadlines::tripWith(Trip trip) {
    if (trip_ != Trip::None || !reply_) {
        return;
    }
    // Set before abort(), which emits finished() at once: handlers of that signal can then already
    // see the cause.
    trip_ = trip;
    headArrived();
    reply_->abort();
}

QString describeLimit(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) {
        return QStringLiteral("%1 s").arg(limit.count() / 1000);
    }
    return QStringLiteral("%1 ms").arg(limit.count());
}

}  // namespace orvanta::app
