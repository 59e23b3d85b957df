#include "exchange/transport/https_hop.h"

#include <QMetaObject>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <algorithm>

#include "exchange/transport/redirect_rule.h"
#include "exchange/trust/chain_validation.h"

namespace orvanta::app {

namespace {

using Kind = ExchangeError::Kind;
using namespace std::chrono_literals;

constexpr int kHttpsPort = 443;

// Proxy credentials travel inside the returned object. An unusable choice would map to a direct
// connection here, so it has to be turned away before a hop is built.
QNetworkProxy networkProxyFor(const ProxyChoice& choice) {
    switch (choice.type) {
        case ProxyChoice::Type::Http:
            return QNetworkProxy(QNetworkProxy::HttpProxy, choice.host, choice.port, choice.user,
                                 choice.password);
        case ProxyChoice::Type::Socks5:
            return QNetworkProxy(QNetworkProxy::Socks5Proxy, choice.host, choice.port, choice.user,
                                 choice.password);
        case ProxyChoice::Type::Direct:
        case ProxyChoice::Type::Unusable:
            break;
    }
    // Direct means direct: not whatever proxy the application might have set.
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

// Asked only while connecting: it separates a TLS failure that shows up that early from a failure
// to reach the host.
bool isTlsError(QAbstractSocket::SocketError error) {
    return error == QAbstractSocket::SslHandshakeFailedError || error == QAbstractSocket::SslInternalError ||
           error == QAbstractSocket::SslInvalidUserDataError;
}

// The chain the server presented, each certificate's DER bytes, its own first.
QList<QByteArray> derChainOf(const QList<QSslCertificate>& chain) {
    QList<QByteArray> ders;
    ders.reserve(chain.size());
    for (const QSslCertificate& certificate : chain) {
        ders.append(certificate.toDer());
    }
    return ders;
}

// Rounds up so that the timer cannot fire before the deadline: 1.2 ms left becomes 2 ms, where
// truncation would give 1 ms. An expired deadline gives 0, and the timer then fires on the next
// pass of the event loop.
std::chrono::milliseconds remainingOf(const QDeadlineTimer& deadline) {
    return std::max(0ms, std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
}

}  // namespace

HttpsHop::HttpsHop(HopSettings settings, HttpRequest request)
    : settings_(std::move(settings)),
      request_(std::move(request)),
      host_(request_.url.host()),
      port_(static_cast<quint16>(request_.url.port(kHttpsPort))),
      parser_(HttpParserLimits{.maxBodyBytes = settings_.limits.maxBodyBytes}, request_.method == "HEAD") {
    for (QTimer* timer : {&connectionTimer_, &headTimer_, &bodyTimer_}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&connectionTimer_, &QTimer::timeout, this, &HttpsHop::onConnectionLimit);
    connect(&headTimer_, &QTimer::timeout, this, &HttpsHop::onResponseHeadLimit);
    connect(&bodyTimer_, &QTimer::timeout, this, &HttpsHop::onBodyStalled);
}

// The signals are cut before abort(), which can emit `disconnected` on the spot and would call
// back into a hop being destroyed. Leaving this to the members' own destruction would be too late:
// parser_ and outcome_ are destroyed before socket_.
HttpsHop::~HttpsHop() {
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
}

// Works once: a second call, or a call after abandon(), finds another phase than Idle and does
// nothing. Configuration, proxy and signal connections all have to be in place before the socket
// starts connecting.
void HttpsHop::start() {
    if (phase_ != Phase::Idle) {
        return;
    }
    socket_ = std::make_unique<QSslSocket>();
    socket_->setSslConfiguration(settings_.tls);
    socket_->setProxy(networkProxyFor(settings_.proxy));
    QSslSocket* socket = socket_.get();
    connect(socket, &QSslSocket::connected, this, &HttpsHop::onConnected);
    connect(socket, &QSslSocket::sslErrors, this, &HttpsHop::onSslErrors);
    connect(socket, &QSslSocket::encrypted, this, &HttpsHop::onEncrypted);
    // Two signals, because plain bytes are first encrypted into a second buffer and leave for the
    // network later. onWritten() needs to look again after either step.
    connect(socket, &QSslSocket::bytesWritten, this, &HttpsHop::onWritten);
    connect(socket, &QSslSocket::encryptedBytesWritten, this, &HttpsHop::onWritten);
    connect(socket, &QSslSocket::readyRead, this, &HttpsHop::onReadyRead);
    connect(socket, &QSslSocket::errorOccurred, this, &HttpsHop::onSocketError);
    // A close that comes without an error report ends the answer all the same.
    connect(socket, &QSslSocket::disconnected, this,
            [this] { onSocketError(QAbstractSocket::RemoteHostClosedError); });

    // Set before connecting, since onSocketError() ignores errors while the phase is Idle and an
    // immediate failure would be lost.
    phase_ = Phase::Connecting;
    connectionTimer_.start(settings_.limits.connection);
    // The hop gets what is left of the attempt's limit, not a fresh one. If the limit is 10 s and
    // earlier hops used 3 s, this timer runs for 7 s.
    headTimer_.start(remainingOf(settings_.headDeadline));
    // The socket gets the ASCII form of an international name, while host_ keeps the decoded form
    // for the trust check and the messages.
    socket->connectToHostEncrypted(request_.url.host(QUrl::FullyEncoded), port_);
}

// Can be called in any phase. Before start() there is no socket, yet `finished` is still queued.
// On a finished hop the outcome stays untouched, and the abort here merely comes ahead of the one
// finish() has queued.
void HttpsHop::abandon() {
    if (phase_ != Phase::Done) {
        outcome_.error = abandonedError();
        finish();
    }
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
}

// Also called by onSslErrors() and onEncrypted(), so that the timer is stopped and the phase moved
// on whichever signal comes first. The phase test makes repeated calls harmless. From here on only
// the response-head limit covers the handshake.
void HttpsHop::onConnected() {
    if (phase_ != Phase::Connecting) {
        return;
    }
    connectionTimer_.stop();
    // The request goes out in one write; no small-packet delay on top.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    phase_ = Phase::Handshaking;
}

const CertificateVerdict& HttpsHop::judgePeer() {
    if (!outcome_.certificate) {
        outcome_.certificate = judgePresentedChain(*settings_.trust, settings_.check, host_,
                                                   derChainOf(socket_->peerCertificateChain()));
    }
    return *outcome_.certificate;
}

void HttpsHop::onSslErrors(const QList<QSslError>& errors) {
    if (phase_ != Phase::Connecting && phase_ != Phase::Handshaking) {
        return;
    }
    onConnected();
    // The TLS layer trusts no authority of its own (see the login's TLS
    // configuration): the shared validation decides, within the handshake.
    if (judgePeer().accepted()) {
        // Exactly these errors, for this connection only.
        socket_->ignoreSslErrors(errors);
    }
}

void HttpsHop::onEncrypted() {
    if (phase_ != Phase::Connecting && phase_ != Phase::Handshaking) {
        return;
    }
    onConnected();
    // Judged already, unless the TLS layer raised no objection to judge.
    if (!judgePeer().accepted()) {
        // Our last handshake message still goes out, so the server sees a
        // finished handshake and then the client leave without a request,
        // rather than a handshake cut off at random.
        socket_->flush();
        failWith(Kind::Tls, refusedCertificate());
        return;
    }
    phase_ = Phase::Sending;
    socket_->write(encodeRequest(request_));
}

// Both buffers must be empty: with 0 plain bytes but 500 encrypted ones pending, the request is
// not out yet. The phase reached here only chooses the time-out text. If the server answers early,
// readAnswer() has already moved on to ReadingHead and this no longer applies.
void HttpsHop::onWritten() {
    if (phase_ == Phase::Sending && socket_->bytesToWrite() == 0 && socket_->encryptedBytesToWrite() == 0) {
        phase_ = Phase::AwaitingHead;
    }
}

void HttpsHop::onReadyRead() {
    if (phase_ == Phase::Done) {
        return;
    }
    readAnswer();
}

void HttpsHop::readAnswer() {
    const QByteArray bytes = socket_->readAll();
    if (bytes.isEmpty()) {
        return;
    }
    if (phase_ == Phase::Sending || phase_ == Phase::AwaitingHead) {
        phase_ = Phase::ReadingHead;
    }
    if (phase_ == Phase::ReadingBody) {
        bodyTimer_.start(settings_.limits.bodyStall);
    }
    parser_.feed(bytes);
    checkAnswer();
}

void HttpsHop::endOfAnswer() {
    // The server's close_notify, or the TCP close: whatever it sent before
    // is all there is.
    readAnswer();
    if (phase_ == Phase::Done) {
        return;
    }
    parser_.finishAtClose();
    checkAnswer();
}

void HttpsHop::checkAnswer() {
    if (parser_.headComplete() && phase_ != Phase::ReadingBody) {
        phase_ = Phase::ReadingBody;
        headTimer_.stop();
        bodyTimer_.start(settings_.limits.bodyStall);
        // The client follows a redirect on a new connection; its body is
        // not needed.
        if (isFollowedRedirect(parser_.head().statusCode, parser_.head().value("location"))) {
            finishWithAnswer();
            return;
        }
    }
    switch (parser_.state()) {
        case HttpResponseParser::State::Complete:
            finishWithAnswer();
            return;
        case HttpResponseParser::State::Failed:
            failWith(parser_.failure() == HttpResponseParser::Failure::Incomplete ? Kind::Connection
                                                                                  : Kind::Protocol,
                     answerFailure());
            return;
        case HttpResponseParser::State::ReadingHead:
        case HttpResponseParser::State::ReadingBody:
            return;
    }
}

// One socket error means different things at different times, so the phase picks the error kind. A
// close by the server is a failed connection while connecting, a failed handshake before
// encryption, and possibly the regular end of the answer after that.
void HttpsHop::onSocketError(QAbstractSocket::SocketError error) {
    switch (phase_) {
        case Phase::Idle:
        case Phase::Done:
            return;
        case Phase::Connecting:
            if (!isTlsError(error)) {
                failWith(Kind::Connection, connectFailure(error), socket_->errorString());
                return;
            }
            [[fallthrough]];
        case Phase::Handshaking:
            // Anything that ends the connection before it is encrypted is a
            // failed handshake, the server's close included.
            if (outcome_.certificate && !outcome_.certificate->accepted()) {
                failWith(Kind::Tls, refusedCertificate());
            } else {
                failWith(Kind::Tls,
                         QStringLiteral("The TLS handshake with %1 failed: %2")
                             .arg(hostAndPort(), error == QAbstractSocket::RemoteHostClosedError
                                                     ? QStringLiteral("the server closed the connection")
                                                     : socket_->errorString()),
                         socket_->errorString());
            }
            return;
        case Phase::Sending:
        case Phase::AwaitingHead:
        case Phase::ReadingHead:
        case Phase::ReadingBody:
            if (error == QAbstractSocket::RemoteHostClosedError) {
                endOfAnswer();
                return;
            }
            // Bytes that arrived before the break may already complete the answer, and then the
            // hop succeeds. Unlike a regular close, a break is not passed to finishAtClose(), so
            // an answer that only a close could end is reported as broken.
            readAnswer();
            if (phase_ != Phase::Done) {
                failWith(Kind::Connection,
                         QStringLiteral("The connection to %1 broke: %2")
                             .arg(hostAndPort(), socket_->errorString()),
                         socket_->errorString());
            }
            return;
    }
}

void HttpsHop::onConnectionLimit() {
    if (phase_ != Phase::Connecting) {
        return;
    }
    failWith(Kind::Timeout,
             QStringLiteral("Connection time-out: no connection to %1%2 within %3")
                 .arg(hostAndPort(), throughProxy(), describeLimit(settings_.limits.connection)));
}

// The phase says which step was under way when the time ran out. Once the head is complete the
// limit no longer applies, hence the early return for ReadingBody.
void HttpsHop::onResponseHeadLimit() {
    QString progress;
    switch (phase_) {
        case Phase::Idle:
        case Phase::ReadingBody:
        case Phase::Done:
            return;
        case Phase::Connecting:
            progress = QStringLiteral("no connection to it yet%1").arg(throughProxy());
            break;
        case Phase::Handshaking:
            progress = QStringLiteral("connected, but the TLS handshake did not finish");
            break;
        case Phase::Sending:
            progress = QStringLiteral("connected over TLS, but the request was not sent in full");
            break;
        case Phase::AwaitingHead:
            progress = QStringLiteral("the request was sent, but no answer came");
            break;
        case Phase::ReadingHead:
            progress = QStringLiteral("the request was sent, but only part of the answer's head came");
            break;
    }
    // Quotes the full limit although this hop's timer may have run for less, because the limit
    // counts from the send of the attempt's first hop.
    failWith(Kind::Timeout, QStringLiteral("Response time-out: no answer from %1 within %2 of sending; %3")
                                .arg(hostAndPort(), describeLimit(settings_.limits.responseHead), progress));
}

void HttpsHop::onBodyStalled() {
    if (phase_ != Phase::ReadingBody) {
        return;
    }
    failWith(Kind::Timeout,
             QStringLiteral("Response time-out: the answer from %1 stopped coming: no byte of its "
                            "body for %2 (%3 bytes of it came)")
                 .arg(hostAndPort(), describeLimit(settings_.limits.bodyStall))
                 .arg(parser_.body().size()));
}

// A certificate verdict already stored in outcome_ stays there beside the error.
void HttpsHop::failWith(ExchangeError::Kind kind, const QString& description,
                        const QString& transportReport) {
    outcome_.error = ExchangeError(kind, description.toStdString(), transportReport.toStdString());
    finish();
}

void HttpsHop::finishWithAnswer() {
    outcome_.head = parser_.head();
    outcome_.body = parser_.body();
    finish();
}

void HttpsHop::finish() {
    phase_ = Phase::Done;
    connectionTimer_.stop();
    headTimer_.stop();
    bodyTimer_.stop();
    if (socket_) {
        // Nothing more is read or written; the connection goes as soon as
        // control is back in the event loop, not inside the socket's own
        // signal.
        socket_->disconnect(this);
        QMetaObject::invokeMethod(socket_.get(), &QSslSocket::abort, Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(this, &HttpsHop::finished, Qt::QueuedConnection);
}

// An IPv6 host gets brackets to keep its colons apart from the port: ::1 with port 443 becomes
// [::1]:443.
QString HttpsHop::hostAndPort() const {
    const QString host = host_.contains(u':') ? u'[' + host_ + u']' : host_;
    return QStringLiteral("%1:%2").arg(host).arg(port_);
}

// The leading space lets messages append the text straight after the host; without a proxy it is
// empty and the sentence still reads well.
QString HttpsHop::throughProxy() const {
    if (settings_.proxy.type != ProxyChoice::Type::Http &&
        settings_.proxy.type != ProxyChoice::Type::Socks5) {
        return {};
    }
    return QStringLiteral(" through the proxy %1:%2").arg(settings_.proxy.host).arg(settings_.proxy.port);
}

// Names the party that failed, the proxy or the server, and adds the socket's own text where the
// error code alone says too little. Of the proxy settings just host and port appear, never the
// credentials.
QString HttpsHop::connectFailure(QAbstractSocket::SocketError error) const {
    const QString proxy = QStringLiteral("%1:%2").arg(settings_.proxy.host).arg(settings_.proxy.port);
    switch (error) {
        case QAbstractSocket::HostNotFoundError:
            return QStringLiteral("Host %1 not found%2").arg(host_, throughProxy());
        case QAbstractSocket::ConnectionRefusedError:
            return QStringLiteral("Connection refused by %1").arg(hostAndPort());
        case QAbstractSocket::ProxyConnectionRefusedError:
            return QStringLiteral("Connection refused by the proxy %1").arg(proxy);
        case QAbstractSocket::ProxyNotFoundError:
            return QStringLiteral("Proxy %1 not found").arg(settings_.proxy.host);
        case QAbstractSocket::ProxyConnectionClosedError:
            return QStringLiteral("The proxy %1 closed the connection before reaching %2")
                .arg(proxy, hostAndPort());
        case QAbstractSocket::ProxyAuthenticationRequiredError:
            return QStringLiteral("The proxy %1 did not accept the credentials for reaching %2")
                .arg(proxy, hostAndPort());
        case QAbstractSocket::ProxyConnectionTimeoutError:
        case QAbstractSocket::ProxyProtocolError:
            return QStringLiteral("The proxy %1 did not open a connection to %2: %3")
                .arg(proxy, hostAndPort(), socket_->errorString());
        case QAbstractSocket::RemoteHostClosedError:
            return QStringLiteral("The connection to %1%2 closed before it was made")
                .arg(hostAndPort(), throughProxy());
        default:
            return QStringLiteral("No connection to %1%2: %3")
                .arg(hostAndPort(), throughProxy(), socket_->errorString());
    }
}

// Needs a stored verdict, since it reads outcome_.certificate unchecked; both callers make sure of
// that. After a redirect it also names the address, because the user never typed it.
QString HttpsHop::refusedCertificate() const {
    const QString& reason = outcome_.certificate->reason;
    if (settings_.redirected) {
        return QStringLiteral("The redirect to %1 was refused: the certificate of %2 is not trusted (%3)")
            .arg(describeAddress(request_.url), host_, reason);
    }
    return QStringLiteral("The certificate of %1 was refused: %2").arg(host_, reason);
}

QString HttpsHop::answerFailure() const {
    switch (parser_.failure()) {
        case HttpResponseParser::Failure::Incomplete:
            // A close before the first byte gets its own text, as there is no partial answer to
            // describe.
            if (!parser_.receivedAnything()) {
                return QStringLiteral("%1 closed the connection without answering").arg(hostAndPort());
            }
            return QStringLiteral("The answer from %1 is incomplete: %2")
                .arg(hostAndPort(), parser_.problem());
        case HttpResponseParser::Failure::TooLarge:
            return QStringLiteral("The answer from %1 is too large: %2")
                .arg(hostAndPort(), parser_.problem());
        case HttpResponseParser::Failure::Malformed:
        case HttpResponseParser::Failure::None:
            break;
    }
    return QStringLiteral("The answer from %1 is not valid HTTP: %2").arg(hostAndPort(), parser_.problem());
}

}  // namespace orvanta::app
