// A real HTTPS (and plain HTTP) server on 127.0.0.1 for the browser tests,
// with a certificate made at test time. It records every request.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace orvanta::testing {

struct SeenRequest {
    QString scheme;
    QString host;  // the Host header
    QString path;
    QString cookie;  // the Cookie header, empty when none
    QString query;
};

class LocalServers {
public:
    // Makes the certificate in `folder` and starts both servers. False when
    // either could not start.
    bool start(const QString& folder);
    LocalServers();
    ~LocalServers();

    int httpsPort() const { return httpsPort_; }
    int httpPort() const { return httpPort_; }
    QByteArray certificateDer() const { return certificateDer_; }

    std::vector<SeenRequest> requests() const;
    std::vector<SeenRequest> requestsFor(const QString& path) const;
    void clear();

private:
    void record(const QString& scheme, const void* request);

    std::unique_ptr<httplib::Server> https_;
    std::unique_ptr<httplib::Server> http_;
    std::thread httpsThread_;
    std::thread httpThread_;
    int httpsPort_ = 0;
    int httpPort_ = 0;
    QByteArray certificateDer_;
    mutable std::mutex mutex_;
    std::vector<SeenRequest> requests_;
};

}  // namespace orvanta::testing
