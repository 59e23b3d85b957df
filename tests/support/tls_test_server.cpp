#include "tls_test_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QList>
#include <stdexcept>

namespace orvanta::testing {

namespace {

int listenOnLoopback(quint16& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

QByteArray RawRequest::header(const QByteArray& name) const {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

qsizetype ServerConnection::readSome() {
    if (closed_) {
        return 0;
    }
    char chunk[16384];
    const int got =
        ssl_ ? SSL_read(ssl_, chunk, sizeof chunk) : static_cast<int>(::recv(fd_, chunk, sizeof chunk, 0));
    if (got <= 0) {
        return 0;
    }
    buffer_.append(chunk, got);
    return got;
}

std::optional<RawRequest> ServerConnection::readRequest() {
    qsizetype headEnd;
    while ((headEnd = buffer_.indexOf("\r\n\r\n")) < 0) {
        if (readSome() == 0) {
            return std::nullopt;
        }
    }
    RawRequest request;
    request.head = buffer_.left(headEnd + 4);
    const qsizetype length = request.header("content-length").toLongLong();
    while (buffer_.size() < headEnd + 4 + length) {
        if (readSome() == 0) {
            return std::nullopt;
        }
    }
    request.body = buffer_.mid(headEnd + 4, length);
    request.raw = buffer_.left(headEnd + 4 + length);
    buffer_.remove(0, request.raw.size());
    server_.record(request);
    return request;
}

void ServerConnection::write(const QByteArray& bytes) {
    if (closed_) {
        return;
    }
    qsizetype written = 0;
    while (written < bytes.size()) {
        const int chunk = static_cast<int>(std::min<qsizetype>(bytes.size() - written, 1 << 20));
        const int sent =
            ssl_ ? SSL_write(ssl_, bytes.constData() + written, chunk)
                 : static_cast<int>(::send(fd_, bytes.constData() + written, chunk, MSG_NOSIGNAL));
        if (sent <= 0) {
            return;
        }
        written += sent;
    }
}

void ServerConnection::waitForClose() {
    while (readSome() > 0) {
    }
}

void ServerConnection::closeNow() {
    if (!closed_) {
        closed_ = true;
        ::shutdown(fd_, SHUT_RDWR);
    }
}

TestServer::TestServer(std::optional<Credential> identity, std::vector<Credential> chain, Handler handler)
    : handler_(std::move(handler)) {
    if (identity) {
        context_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(context_, identity->certificate.get());
        SSL_CTX_use_PrivateKey(context_, identity->key.get());
        for (const Credential& link : chain) {
            SSL_CTX_add1_chain_cert(context_, link.certificate.get());
        }
    }
    listenFd_ = listenOnLoopback(port_);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

TestServer::~TestServer() {
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    acceptThread_.join();
    {
        std::unique_lock lock(mutex_);
        for (const int fd : openFds_) {
            ::shutdown(fd, SHUT_RDWR);
        }
        workersDone_.wait(lock, [this] { return activeWorkers_ == 0; });
    }
    ::close(listenFd_);
    if (context_) {
        SSL_CTX_free(context_);
    }
}

TestServer::Handler TestServer::answerEach(QByteArray response) {
    return [response](ServerConnection& connection) {
        while (connection.readRequest()) {
            connection.write(response);
        }
    };
}

std::vector<RawRequest> TestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool TestServer::waitForNoOpenConnections(std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (openConnections_ > 0) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void TestServer::record(const RawRequest& request) {
    if (!recording_) {
        return;
    }
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
}

void TestServer::acceptLoop() {
    while (!stopping_) {
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        if (stopping_) {
            ::close(fd);
            break;
        }
        ++connections_;
        ++openConnections_;
        std::lock_guard lock(mutex_);
        openFds_.insert(fd);
        ++activeWorkers_;
        std::thread([this, fd] { serve(fd); }).detach();
    }
}

void TestServer::serve(int fd) {
    SSL* ssl = nullptr;
    bool ready = true;
    if (context_) {
        ssl = SSL_new(context_);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) <= 0) {
            ++handshakeFailures_;
            ERR_clear_error();
            ready = false;
        }
    }
    if (ready) {
        ServerConnection connection(*this, fd, ssl);
        handler_(connection);
        connection.waitForClose();
    }
    if (ssl) {
        SSL_free(ssl);
    }
    ERR_clear_error();
    std::lock_guard lock(mutex_);
    openFds_.erase(fd);
    ::close(fd);
    --openConnections_;
    if (--activeWorkers_ == 0) {
        workersDone_.notify_all();
    }
}

ConnectProxy::ConnectProxy() {
    listenFd_ = listenOnLoopback(port_);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

ConnectProxy::~ConnectProxy() {
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    acceptThread_.join();
    {
        std::lock_guard lock(mutex_);
        for (const int fd : openFds_) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    for (std::thread& worker : workers_) {
        worker.join();
    }
    ::close(listenFd_);
}

std::vector<QByteArray> ConnectProxy::targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
}

void ConnectProxy::acceptLoop() {
    while (!stopping_) {
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        std::lock_guard lock(mutex_);
        openFds_.insert(fd);
        workers_.emplace_back([this, fd] { tunnel(fd); });
    }
}

void ConnectProxy::tunnel(int client) {
    QByteArray head;
    char chunk[16384];
    while (!head.contains("\r\n\r\n")) {
        const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
        if (got <= 0) {
            break;
        }
        head.append(chunk, got);
    }
    const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
    int upstream = -1;
    if (words.size() == 3 && words[0] == "CONNECT") {
        {
            std::lock_guard lock(mutex_);
            targets_.push_back(words[1]);
        }
        const qsizetype colon = words[1].lastIndexOf(':');
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(words[1].left(colon).constData(), words[1].mid(colon + 1).constData(), &hints,
                          &found) == 0) {
            upstream = ::socket(AF_INET, SOCK_STREAM, 0);
            if (::connect(upstream, found->ai_addr, found->ai_addrlen) != 0) {
                ::close(upstream);
                upstream = -1;
            }
            ::freeaddrinfo(found);
        }
    }
    if (upstream < 0) {
        ::send(client, "HTTP/1.1 502 Bad Gateway\r\n\r\n", 28, MSG_NOSIGNAL);
    } else {
        {
            std::lock_guard lock(mutex_);
            openFds_.insert(upstream);
        }
        static const char kEstablished[] = "HTTP/1.1 200 Connection established\r\n\r\n";
        ::send(client, kEstablished, sizeof kEstablished - 1, MSG_NOSIGNAL);
        pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        bool open = true;
        while (open && ::poll(fds, 2, -1) > 0) {
            for (int i = 0; i < 2 && open; ++i) {
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    const ssize_t got = ::recv(fds[i].fd, chunk, sizeof chunk, 0);
                    open = got > 0 &&
                           ::send(fds[1 - i].fd, chunk, static_cast<size_t>(got), MSG_NOSIGNAL) == got;
                }
            }
        }
        std::lock_guard lock(mutex_);
        openFds_.erase(upstream);
        ::close(upstream);
    }
    std::lock_guard lock(mutex_);
    openFds_.erase(client);
    ::close(client);
}

QByteArray httpResponse(int status, const QByteArray& body, const QByteArray& extraHeaders) {
    return "HTTP/1.1 " + QByteArray::number(status) +
           " Status\r\ncontent-length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" +
           body;
}

}  // namespace orvanta::testing
