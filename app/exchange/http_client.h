#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "exchange/multipart_form.h"
#include "exchange/proxy_choice.h"
#include "exchange/reply_deadlines.h"

namespace orvanta::app {

// A response whose head and whole body arrived, whatever its status.
struct HttpResponse {
    qint64 statusCode = 0;
    QByteArray body;
};

// One HTTPS client for one attempt: its own access manager, so its own
// connections, cookies and TLS sessions, all dropped when it is closed.
class HttpClient : public QObject {
    Q_OBJECT

public:
    // Asked only about a server certificate that failed validation, with the
    // host actually connected to; true accepts exactly the reported errors.
    using CertificateHook =
        std::function<bool(const QString& host, int port, const QByteArray& derCertificate)>;

    HttpClient(QSslConfiguration tls, EnvironmentLookup environment, ExchangeLimits limits,
               CertificateHook certificateHook = {});
    ~HttpClient() override;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Posts the form and waits for the whole answer; throws ExchangeError.
    QCoro::Task<HttpResponse> post(QUrl url, MultipartForm form);

    // Drops every connection at once, answered or not.
    void close();

private:
    void onSslErrors(QNetworkReply* reply, const ReplyDeadlines* deadlines, const QList<QSslError>& errors);

    QSslConfiguration tls_;
    EnvironmentLookup environment_;
    ExchangeLimits limits_;
    CertificateHook certificateHook_;
    std::unique_ptr<QNetworkAccessManager> manager_;
    QPointer<QNetworkReply> reply_;
};

}  // namespace orvanta::app
