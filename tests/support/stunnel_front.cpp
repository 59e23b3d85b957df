/*
 * Runs stunnel as a child process that accepts TLS on a loopback port and passes the plain traffic
 * to a backend port. The constructor picks a port, writes the identity and a configuration into a
 * temporary directory, starts the program and polls the port until a connection succeeds. The
 * destructor stops the process before the directory with its files is removed.
 */
#include "stunnel_front.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "certificate_files.h"

namespace orvanta::testing {

namespace {

// Tries both names the program may be installed under; empty when neither is on the path.
QString stunnelProgram() {
    for (const char* name : {"stunnel4", "stunnel"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty()) {
            return found;
        }
    }
    return {};
}

sockaddr_in loopback(quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A port nobody listens on now; stunnel takes it a moment later.
quint16 freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back.
    sockaddr_in address = loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Probes with a real connection that is closed at once, so the server sees a short, empty client.
bool accepts(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

bool StunnelFront::available() {
    return !stunnelProgram().isEmpty();
}

StunnelFront::StunnelFront(const Credential& identity, quint16 backendPort) : port_(freePort()) {
    const QString certificate = directory_.filePath("cert.pem");
    const QString key = directory_.filePath("key.pem");
    writePemFiles(identity, certificate.toStdString(), key.toStdString());
    const QString configuration = directory_.filePath("stunnel.conf");
    QFile file(configuration);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot write the stunnel configuration");
    }
    // Everything else stays at stunnel's defaults.
    file.write(QStringLiteral("foreground = yes\npid =\n[centre]\naccept = 127.0.0.1:%1\n"
                              "connect = 127.0.0.1:%2\ncert = %3\nkey = %4\n")
                   .arg(port_)
                   .arg(backendPort)
                   .arg(certificate, key)
                   .toUtf8());
    // Closing flushes the configuration, which must be on disk before stunnel starts and reads it.
    file.close();

    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    // The configuration keeps stunnel in the foreground, so this process is the server itself and
    // can be watched and stopped.
    process_.start(stunnelProgram(), {configuration});
    if (!process_.waitForStarted(5000)) {
        throw std::runtime_error("stunnel did not start");
    }
    // Started does not mean listening yet. The loop tries every 20 ms for about 10 s, and gives up
    // early if the process has exited.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!accepts(port_)) {
        if (std::chrono::steady_clock::now() > until || process_.state() != QProcess::Running) {
            throw std::runtime_error("stunnel does not accept connections");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Asks politely first, then kills after 3 s. The second wait lets the killed process end before
// the members are destroyed.
StunnelFront::~StunnelFront() {
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

}  // namespace orvanta::testing
