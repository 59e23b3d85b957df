#include "tls_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QList>
#include <algorithm>
#include <stdexcept>

namespace orvanta::testing {

namespace {

// `port` is output only. The bind address leaves sin_port at zero, so the kernel picks a free port
// and getsockname reads it back.
int listenOnLoopback(quint16& port, int backlog = 64) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// A stream may deliver fewer bytes than asked for, so this loops until `size` is used up. False
// means the peer closed or the read failed, and `out` may then be partly filled.
bool readExactly(int fd, void* out, size_t size) {
    auto* bytes = static_cast<char*>(out);
    while (size > 0) {
        const ssize_t got = ::recv(fd, bytes, size, 0);
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// Returns a connected descriptor that the caller must close, or -1. The split is at the last colon
// because an IPv6 host has colons of its own: "[::1]:443" gives "[::1]", and the brackets come off
// for getaddrinfo.
int connectTo(const QByteArray& target) {
    const qsizetype colon = target.lastIndexOf(':');
    QByteArray host = target.left(colon);
    if (host.startsWith('[') && host.endsWith(']')) {
        host = host.mid(1, host.size() - 2);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.constData(), target.mid(colon + 1).constData(), &hints, &found) != 0) {
        return -1;
    }
    int upstream = -1;
    // Takes the first resolved address that connects. A failed attempt must put `upstream` back to
    // -1, since that is what keeps the loop going.
    for (const addrinfo* candidate = found; candidate && upstream < 0; candidate = candidate->ai_next) {
        upstream = ::socket(candidate->ai_family, SOCK_STREAM, 0);
        if (::connect(upstream, candidate->ai_addr, candidate->ai_addrlen) != 0) {
            ::close(upstream);
            upstream = -1;
        }
    }
    ::freeaddrinfo(found);
    return upstream;
}

// "name:port" -> "address:port" for a name; an address stays as it is.
QByteArray routed(const QByteArray& target, const QByteArray& address) {
    const qsizetype colon = target.lastIndexOf(':');
    const QByteArray host = target.left(colon);
    if (host.startsWith('[') ||
        std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; })) {
        return target;
    }
    return address + target.mid(colon);
}

}  // namespace

QByteArray RawRequest::header(const QByteArray& name) const {
    // Splitting at '\n' leaves a '\r' on each line, which trimmed() removes from the value.
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

// Does one read and appends it to buffer_. A close, an error and an earlier closeNow() all give 0,
// so callers treat them alike as the end of the connection.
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

// Bytes left over from readRequest() come out first, without touching the socket. What is taken
// here is gone from buffer_, so a later readRequest() does not see it.
QByteArray ServerConnection::readAvailable() {
    if (buffer_.isEmpty()) {
        readSome();
    }
    QByteArray bytes;
    bytes.swap(buffer_);
    return bytes;
}

void ServerConnection::sendCloseNotify() {
    // One SSL_shutdown call sends the alert and does not wait for the peer's. Plain TCP has no
    // such alert, so nothing happens there.
    if (ssl_ && !closed_) {
        SSL_shutdown(ssl_);
    }
}

// Reads up to the blank line, then until the body is complete. With headEnd at 60 and a
// content-length of 5, the head is 64 bytes and the loop waits for 69. A missing length converts
// to 0, so the request ends with its head. If the stream ends midway, nothing is recorded.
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
    // Removes this request alone; bytes of a following one that came in the same read stay for the
    // next call.
    buffer_.remove(0, request.raw.size());
    // Recorded before the handler gets the request, so a client that has received the answer to it
    // can already be found in requests().
    server_.record(request);
    return request;
}

void ServerConnection::write(const QByteArray& bytes) {
    if (closed_) {
        return;
    }
    qsizetype written = 0;
    while (written < bytes.size()) {
        // Pieces of at most 1 MiB keep the length within the int that SSL_write takes. A send may
        // also accept less than a piece, hence the running offset.
        const int chunk = static_cast<int>(std::min<qsizetype>(bytes.size() - written, 1 << 20));
        const int sent =
            ssl_ ? SSL_write(ssl_, bytes.constData() + written, chunk)
                 : static_cast<int>(::send(fd_, bytes.constData() + written, chunk, MSG_NOSIGNAL));
        // The rest is dropped and the handler is not told.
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

// Only shuts the socket down. serve() owns the descriptor and closes it, so its number cannot be
// reused while openFds_ still lists it. No close_notify is sent.
void ServerConnection::closeNow() {
    if (!closed_) {
        closed_ = true;
        ::shutdown(fd_, SHUT_RDWR);
    }
}

TestServer::TestServer(std::optional<Credential> identity, std::vector<Credential> chain, Handler handler)
    : handler_(std::move(handler)) {
    // Without an identity context_ stays null, which is what makes serve() skip TLS; `chain` is
    // then ignored.
    if (identity) {
        context_ = SSL_CTX_new(TLS_server_method());
        // The server presents whatever chain a case needs, weak keys
        // included: the client's rules are what a case tests.
        SSL_CTX_set_security_level(context_, 0);
        // The security level has to be lowered before this, since OpenSSL checks the certificate
        // against it here. The context takes its own references to the key and certificates.
        SSL_CTX_use_certificate(context_, identity->certificate.get());
        SSL_CTX_use_PrivateKey(context_, identity->key.get());
        for (const Credential& link : chain) {
            SSL_CTX_add1_chain_cert(context_, link.certificate.get());
        }
    }
    listenFd_ = listenOnLoopback(port_);
    // Started last, because the thread uses the context and the listening socket at once.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

TestServer::~TestServer() {
    // Must be set before the shutdown wakes accept(), or the loop would go round again.
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    // Once this returns no new worker can start, so openFds_ and activeWorkers_ can only shrink.
    acceptThread_.join();
    {
        std::unique_lock lock(mutex_);
        for (const int fd : openFds_) {
            ::shutdown(fd, SHUT_RDWR);
        }
        // Waiting releases the mutex, which serve() needs for its last steps. Workers use handler_
        // and context_, so neither may go before the count is zero.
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

// Polls every 5 ms. A connection counts from the moment acceptLoop() takes it, so one still in the
// listen queue is not waited for.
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
    // Tested before locking, so with recording off the connection threads do not contend for the
    // mutex here.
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
        // A client that got in while the destructor was starting is closed without being counted.
        if (stopping_) {
            ::close(fd);
            break;
        }
        ++connections_;
        ++openConnections_;
        // The descriptor and the count are entered before the worker starts. The destructor
        // therefore sees every worker, and serve() cannot erase a descriptor that is not yet
        // listed.
        std::lock_guard lock(mutex_);
        openFds_.insert(fd);
        ++activeWorkers_;
        std::thread([this, fd] { serve(fd); }).detach();
    }
}

void TestServer::serve(int fd) {
    // As TLS servers in service do: a TLS 1.3 server writes its session
    // tickets and then the answer in small writes, and without this the
    // answer would wait for the client's delayed acknowledgement.
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    SSL* ssl = nullptr;
    bool ready = true;
    if (context_) {
        ssl = SSL_new(context_);
        SSL_set_fd(ssl, fd);
        // The handshake blocks this connection's thread only. If it fails, the handler is never
        // called.
        if (SSL_accept(ssl) <= 0) {
            ++handshakeFailures_;
            ERR_clear_error();
            ready = false;
        } else {
            ++handshakes_;
        }
    }
    if (ready) {
        ServerConnection connection(*this, fd, ssl);
        handler_(connection);
        // Keeps the connection up after the handler returns, until the client closes. After
        // closeNow() this returns at once.
        connection.waitForClose();
    }
    if (ssl) {
        SSL_free(ssl);
    }
    ERR_clear_error();
    // Erasing and closing under one lock keeps the destructor from shutting down a number that the
    // kernel has already given to something else.
    std::lock_guard lock(mutex_);
    openFds_.erase(fd);
    ::close(fd);
    --openConnections_;
    if (--activeWorkers_ == 0) {
        // Notified with the mutex held, so the destructor cannot get past its wait and destroy the
        // condition variable during this call.
        workersDone_.notify_all();
    }
}

StalledListener::StalledListener() {
    // A queue of one, filled before any client comes: further connection
    // requests are dropped, and a client's connect waits.
    listenFd_ = listenOnLoopback(port_, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    // Three attempts are more than the queue holds. They are non-blocking because those that find
    // it full would otherwise hang the constructor.
    for (int i = 0; i < 3; ++i) {
        const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::fcntl(filler, F_SETFL, O_NONBLOCK);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers_.push_back(filler);
    }
    // The connects above have only been started; the pause lets them fill the queue before a
    // client can learn the port.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

StalledListener::~StalledListener() {
    // The fillers stay open for the object's whole life, since they are what occupies the queue.
    for (const int filler : fillers_) {
        ::close(filler);
    }
    ::close(listenFd_);
}

ConnectProxy::ConnectProxy(Protocol protocol, QByteArray everyNameAt, QByteArray credentials)
    : protocol_(protocol), everyNameAt_(std::move(everyNameAt)), credentials_(std::move(credentials)) {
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
    // Joined without the mutex, because tunnel() takes it to finish. Reading workers_ unlocked is
    // possible since the accept thread, which alone adds to it, has ended.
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

// Bytes that arrive behind the blank line are discarded with `head`, so a client has to wait for
// the reply before it sends tunnel data.
QByteArray ConnectProxy::readConnectTarget(int client, bool* challenged) {
    QByteArray head;
    char chunk[4096];
    while (!head.contains("\r\n\r\n")) {
        const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
        if (got <= 0) {
            return {};
        }
        head.append(chunk, got);
    }
    if (!credentials_.isEmpty()) {
        const QByteArray expected = "basic " + credentials_.toBase64();
        bool carried = false;
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            carried =
                carried || (colon > 0 && line.left(colon).trimmed().toLower() == "proxy-authorization" &&
                            line.mid(colon + 1).trimmed().toLower() == expected.toLower());
        }
        if (!carried) {
            static const QByteArray challenge =
                "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test "
                "proxy\"\r\n"
                "Content-Length: 0\r\nConnection: close\r\n\r\n";
            ::send(client, challenge.constData(), static_cast<size_t>(challenge.size()), MSG_NOSIGNAL);
            // The flag tells tunnel() that a reply has already gone out, so that it does not send
            // a 502 as well.
            ++challenges_;
            *challenged = true;
            return {};
        }
    }
    // "CONNECT example.com:443 HTTP/1.1" splits into three words, the second being the target. Any
    // other form gives an empty target, which tunnel() answers with a refusal.
    const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
    return words.size() == 3 && words[0] == "CONNECT" ? words[1] : QByteArray();
}

QByteArray ConnectProxy::readSocks5Target(int client) {
    // Greeting: version 5 and the offered methods; "no authentication" it is.
    unsigned char greeting[2];
    if (!readExactly(client, greeting, 2) || greeting[0] != 5) {
        return {};
    }
    // The second greeting byte counts the methods that follow. They must be read off the stream
    // even though their values are not used, or they would be taken for the request.
    QByteArray methods(greeting[1], '\0');
    if (!readExactly(client, methods.data(), static_cast<size_t>(methods.size()))) {
        return {};
    }
    static const unsigned char kNoAuthentication[] = {5, 0};
    ::send(client, kNoAuthentication, sizeof kNoAuthentication, MSG_NOSIGNAL);
    // Request: version, CONNECT, reserved, address type, address, port.
    unsigned char request[4];
    if (!readExactly(client, request, 4) || request[0] != 5 || request[1] != 1) {
        return {};
    }
    QByteArray host;
    if (request[3] == 1 || request[3] == 4) {
        unsigned char address[16];
        const int family = request[3] == 1 ? AF_INET : AF_INET6;
        const size_t size = request[3] == 1 ? 4 : 16;
        char text[INET6_ADDRSTRLEN] = {};
        if (!readExactly(client, address, size) || !::inet_ntop(family, address, text, sizeof text)) {
            return {};
        }
        // An IPv6 address gets brackets so that connectTo() can tell its colons from the one
        // before the port.
        host = family == AF_INET6 ? '[' + QByteArray(text) + ']' : QByteArray(text);
    } else if (request[3] == 3) {
        // A name comes with a length byte in front, so it has at most 255 bytes and no terminator.
        unsigned char length = 0;
        if (!readExactly(client, &length, 1)) {
            return {};
        }
        host.resize(length);
        if (!readExactly(client, host.data(), length)) {
            return {};
        }
    } else {
        return {};
    }
    unsigned char port[2];
    if (!readExactly(client, port, 2)) {
        return {};
    }
    // The port arrives high byte first: 1 and 187 give 256 + 187 = 443.
    return host + ':' + QByteArray::number((port[0] << 8) | port[1]);
}

void ConnectProxy::answer(int client, bool connected) {
    if (protocol_ == Protocol::HttpConnect) {
        const QByteArray reply =
            connected ? "HTTP/1.1 200 Connection established\r\n\r\n" : "HTTP/1.1 502 Bad Gateway\r\n\r\n";
        ::send(client, reply.constData(), static_cast<size_t>(reply.size()), MSG_NOSIGNAL);
        return;
    }
    // Succeeded, or "connection refused"; bound to 0.0.0.0:0.
    const unsigned char reply[] = {5, static_cast<unsigned char>(connected ? 0 : 5), 0, 1, 0, 0, 0, 0, 0, 0};
    ::send(client, reply, sizeof reply, MSG_NOSIGNAL);
}

void ConnectProxy::tunnel(int client) {
    bool challenged = false;
    const QByteArray target = protocol_ == Protocol::HttpConnect ? readConnectTarget(client, &challenged)
                                                                 : readSocks5Target(client);
    int upstream = -1;
    if (challenged) {
        // The client asks again, with the credentials, on a new connection.
        std::lock_guard lock(mutex_);
        openFds_.erase(client);
        ::close(client);
        return;
    }
    if (!target.isEmpty()) {
        {
            std::lock_guard lock(mutex_);
            // Recorded as the client asked for it, before routed() replaces a name, and even if
            // the connection then fails.
            targets_.push_back(target);
        }
        upstream = connectTo(everyNameAt_.isEmpty() ? target : routed(target, everyNameAt_));
    }
    // An unreadable request also arrives here, with `upstream` still -1, and is refused.
    answer(client, upstream >= 0);
    if (upstream >= 0) {
        {
            std::lock_guard lock(mutex_);
            // Listed so that the destructor can shut this side down too, which ends the poll
            // below.
            openFds_.insert(upstream);
        }
        char chunk[16384];
        pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        bool open = true;
        while (open && ::poll(fds, 2, -1) > 0) {
            for (int i = 0; i < 2 && open; ++i) {
                // A hang-up or error is passed to recv as well, whose result of 0 or less ends the
                // loop. `1 - i` is the opposite side. Either side closing ends both directions, as
                // does a send that takes only part of the chunk.
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    const ssize_t got = ::recv(fds[i].fd, chunk, sizeof chunk, 0);
                    open = got > 0 &&
                           ::send(fds[1 - i].fd, chunk, static_cast<size_t>(got), MSG_NOSIGNAL) == got;
                }
            }
        }
        // This lock ends with the block, before the next one takes the same mutex, which is not
        // recursive.
        std::lock_guard lock(mutex_);
        openFds_.erase(upstream);
        ::close(upstream);
    }
    std::lock_guard lock(mutex_);
    openFds_.erase(client);
    ::close(client);
}

// `extraHeaders` must end each of its lines with "\r\n", because the blank line is added directly
// behind it. A body of "hello" gives a content-length of 5; the size counts bytes, not characters.
QByteArray httpResponse(int status, const QByteArray& body, const QByteArray& extraHeaders) {
    return "HTTP/1.1 " + QByteArray::number(status) +
           " Status\r\ncontent-length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" +
           body;
}

}  // namespace orvanta::testing
