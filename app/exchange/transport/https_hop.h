#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>
#include <memory>
#include <optional>

#include "exchange/api_result.h"
#include "exchange/transport/exchange_limits.h"
#include "exchange/transport/http_request.h"
#include "exchange/transport/http_response_parser.h"
#include "exchange/transport/proxy_choice.h"
#include "exchange/trust/trust_policy.h"

namespace orvanta::app {

// What one hop needs besides its request.
struct HopSettings {
    std::shared_ptr<const TrustPolicy> trust;
    CertificateCheck check = CertificateCheck::Validating;
    QSslConfiguration tls;
    // Direct, or an HTTP CONNECT or SOCKS5 proxy; never an unusable one.
    ProxyChoice proxy;
    ExchangeLimits limits;
    // When the attempt's response-head limit runs out; it started with the
    // send of the attempt's first hop.
    QDeadlineTimer headDeadline;
    // The hop follows a redirect: its errors name the address it went to.
    bool redirected = false;
};

// How one hop ended.
struct HopOutcome {
    // Set when the hop failed; the rest then holds what it got so far.
    std::optional<ExchangeError> error;
    HttpResponseHead head;
    // As received, before any content coding is undone.
    QByteArray body;
    // How the server's certificate was judged, once the handshake got that far.
    std::optional<CertificateVerdict> certificate;
};

// One request on one new TLS connection: reach the host (directly or through
// the proxy) within the connection limit, complete the handshake, let the
// trust policy judge the certificate, send the request in one write and read
// the answer, all within the attempt's response-head limit. The answer to a
// redirect ends at its head. A hop finishes exactly once, and its error says
// which step failed and what had already succeeded.
class HttpsHop : public QObject {
    Q_OBJECT

public:
    HttpsHop(HopSettings settings, HttpRequest request);
    ~HttpsHop() override;
    HttpsHop(const HttpsHop&) = delete;
    HttpsHop& operator=(const HttpsHop&) = delete;

    // `finished` is emitted from the event loop afterwards, never from
    // inside this call.
    void start();
    // Drops the connection at once; an unfinished hop finishes with an error.
    void abandon();

    bool isFinished() const { return phase_ == Phase::Done; }
    // The outcome, once finished.
    HopOutcome takeOutcome() { return std::move(outcome_); }

signals:
    void finished();

private:
    // How far the hop got; each step's failure is reported in its terms.
    enum class Phase { Idle, Connecting, Handshaking, Sending, AwaitingHead, ReadingHead, ReadingBody, Done };

    void onConnected();
    void onSslErrors(const QList<QSslError>& errors);
    void onEncrypted();
    void onWritten();
    void onReadyRead();
    void onSocketError(QAbstractSocket::SocketError error);
    void onConnectionLimit();
    void onResponseHeadLimit();
    void onBodyStalled();

    // How the chain the server presented is judged, once per hop.
    const CertificateVerdict& judgePeer();
    void readAnswer();
    void endOfAnswer();
    void checkAnswer();
    // `transportReport`: the socket's own words about the connection, if the
    // failure came from it.
    void failWith(ExchangeError::Kind kind, const QString& description, const QString& transportReport = {});
    void finishWithAnswer();
    void finish();

    QString hostAndPort() const;
    QString throughProxy() const;
    QString connectFailure(QAbstractSocket::SocketError error) const;
    QString refusedCertificate() const;
    QString answerFailure() const;

    HopSettings settings_;
    HttpRequest request_;
    QString host_;
    quint16 port_;
    Phase phase_ = Phase::Idle;
    std::unique_ptr<QSslSocket> socket_;
    QTimer connectionTimer_;
    QTimer headTimer_;
    // Restarted by every byte of the body.
    QTimer bodyTimer_;
    HttpResponseParser parser_;
    HopOutcome outcome_;
};

}  // namespace orvanta::app
