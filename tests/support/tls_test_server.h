// Servers for wire-level cases: TLS (or plain TCP) on 127.0.0.1 where a test
// reads each request's bytes and writes the answer's bytes itself, and an
// HTTP CONNECT proxy. For a server that answers HTTP by path, see
// web_test_server.h.
#pragma once

#include <openssl/ssl.h>

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "test_certificates.h"

namespace orvanta::testing {

// One request as it arrived on the wire.
struct RawRequest {
    QByteArray raw;
    QByteArray head;
    QByteArray body;

    QByteArray requestLine() const { return head.left(head.indexOf("\r\n")); }
    // The value of the first header with this name (any case), or null.
    QByteArray header(const QByteArray& name) const;
};

class TestServer;

// The server's side of one accepted connection, handed to a test's handler
// on the connection's own thread.
class ServerConnection {
public:
    ServerConnection(TestServer& server, int fd, SSL* ssl) : server_(server), fd_(fd), ssl_(ssl) {}

    // The next request, or nothing once the client has closed.
    std::optional<RawRequest> readRequest();
    // Whatever bytes arrive next (a TLS ClientHello on a plain TCP server,
    // say); empty once the client has closed.
    QByteArray readAvailable();
    void write(const QByteArray& bytes);
    // Ends the TLS session with close_notify but keeps the TCP connection
    // open, as a TLS front end does while it waits for the client's own.
    void sendCloseNotify();
    // Blocks until the client closes its side.
    void waitForClose();
    // Drops the connection at once.
    void closeNow();
    bool closed() const { return closed_; }

private:
    qsizetype readSome();

    TestServer& server_;
    int fd_;
    SSL* ssl_;
    QByteArray buffer_;
    bool closed_ = false;
};

// A server on 127.0.0.1 with a free port: TLS with the given identity and
// chain, or plain TCP without one. It records what clients did.
class TestServer {
public:
    using Handler = std::function<void(ServerConnection&)>;

    TestServer(std::optional<Credential> identity, std::vector<Credential> chain, Handler handler);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    quint16 port() const { return port_; }
    // A long benchmark run keeps no copy of what it sent.
    void setRecording(bool recording) { recording_ = recording; }
    int connections() const { return connections_; }
    // TLS handshakes that completed, and those that did not.
    int handshakes() const { return handshakes_; }
    int handshakeFailures() const { return handshakeFailures_; }
    int openConnections() const { return openConnections_; }
    std::vector<RawRequest> requests() const;
    // Waits (without an event loop) until every accepted connection is closed.
    bool waitForNoOpenConnections(std::chrono::milliseconds limit) const;

    // Answers every request on a connection with the same bytes, keeping the
    // connection open for more.
    static Handler answerEach(QByteArray response);

private:
    friend class ServerConnection;
    void acceptLoop();
    void serve(int fd);
    void record(const RawRequest& request);

    SSL_CTX* context_ = nullptr;
    Handler handler_;
    int listenFd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> recording_{true};
    std::atomic<int> connections_{0};
    std::atomic<int> handshakes_{0};
    std::atomic<int> handshakeFailures_{0};
    std::atomic<int> openConnections_{0};
    mutable std::mutex mutex_;
    std::vector<RawRequest> requests_;
    std::set<int> openFds_;
    // Connection threads are detached so a long run does not keep finished
    // ones around; the destructor waits for the count to reach zero.
    int activeWorkers_ = 0;
    std::condition_variable workersDone_;
    std::thread acceptThread_;
};

// A port on 127.0.0.1 where a TCP connection is never made: its listening
// socket's queue is full and nobody accepts, so the handshake's first packet
// goes unanswered.
class StalledListener {
public:
    StalledListener();
    ~StalledListener();
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;

    quint16 port() const { return port_; }

private:
    int listenFd_ = -1;
    quint16 port_ = 0;
    std::vector<int> fillers_;
};

// A proxy that tunnels each client to the target it asks for, recording the
// targets: HTTP CONNECT, or SOCKS5 without authentication. With
// `everyNameAt`, a target given by name is reached at that address instead
// (names of a test's own that no resolver knows). With `credentials`
// ("user:password"), an HTTP CONNECT without them is answered 407.
class ConnectProxy {
public:
    enum class Protocol { HttpConnect, Socks5 };

    explicit ConnectProxy(Protocol protocol = Protocol::HttpConnect, QByteArray everyNameAt = {},
                          QByteArray credentials = {});
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    quint16 port() const { return port_; }
    std::vector<QByteArray> targets() const;
    // How often a client was asked for the credentials.
    int challenges() const { return challenges_; }

private:
    void acceptLoop();
    void tunnel(int client);
    // The target ("host:port") the client asks for, after answering the
    // protocol's greeting; empty when the request cannot be read.
    QByteArray readConnectTarget(int client, bool* challenged);
    QByteArray readSocks5Target(int client);
    void answer(int client, bool connected);

    Protocol protocol_;
    QByteArray everyNameAt_;
    QByteArray credentials_;
    std::atomic<int> challenges_{0};
    int listenFd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<QByteArray> targets_;
    std::set<int> openFds_;
    std::vector<std::thread> workers_;
    std::thread acceptThread_;
};

// A well-formed HTTP/1.1 response with an exact content-length.
QByteArray httpResponse(int status, const QByteArray& body, const QByteArray& extraHeaders = {});

}  // namespace orvanta::testing
