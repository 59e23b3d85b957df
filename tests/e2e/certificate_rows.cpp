// The certificate table (tests/support/certificate_table.h) for the real
// client: its chains as files, servers that present them, a stand-in centre
// whose dashboard page holds a frame of every row, and the login's verdict
// on each, by the client's own login code against the system's store.
//
//   orvanta-certificate-rows write FOLDER
//       one folder per row: chain.pem (the server's certificate first, then
//       what it sends, in that order), key.pem, roots.pem, host, expect
//       ("accepted", or "refused" and on the next line words of the reason)
//   orvanta-certificate-rows serve FOLDER
//       serves every row of FOLDER and the centre until SIGTERM or SIGINT;
//       prints "row NAME PORT" for each, then "proxy PORT" (a CONNECT proxy
//       that reaches every name at the loopback), "centre PORT" and
//       "sha256 HEX" of the centre's certificate, then "ready"; and later
//       "request NAME" for each request a row's server gets
//   orvanta-certificate-rows login FOLDER SERVED
//       with serve running (SERVED: what it printed): each row's chain
//       judged by the login's fallback client through the proxy, as
//       "login NAME accepted|refused REASON", then "done"
#include <openssl/pem.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "certificate_table.h"
#include "exchange/login/login_client.h"
#include "exchange/transport/http_client.h"
#include "exchange/trust/authority_store.h"
#include "exchange/trust/pem_bundle.h"
#include "tls_test_server.h"

namespace {

using orvanta::testing::ChainRow;
using orvanta::testing::Credential;

std::mutex printing;

void say(const QString& line) {
    const std::lock_guard lock(printing);
    std::printf("%s\n", qUtf8Printable(line));
    std::fflush(stdout);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray keyPem(const Credential& credential) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, credential.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, static_cast<qsizetype>(length));
    BIO_free(bio);
    return pem;
}

int writeRows(const QString& folder) {
    for (const ChainRow& row : orvanta::testing::certificateTable()) {
        const QString rowFolder = folder + u'/' + QString::fromStdString(row.name);
        QByteArray chain = row.leaf.pem();
        for (const Credential& sent : row.sent) {
            chain += sent.pem();
        }
        QByteArray roots;
        for (const Credential& root : row.roots) {
            roots += root.pem();
        }
        const QByteArray expect =
            row.accepted ? QByteArray("accepted\n") : "refused\n" + row.reason.toUtf8() + "\n";
        if (!QDir().mkpath(rowFolder) || !writeFile(rowFolder + "/chain.pem", chain) ||
            !writeFile(rowFolder + "/key.pem", keyPem(row.leaf)) ||
            !writeFile(rowFolder + "/roots.pem", roots) ||
            !writeFile(rowFolder + "/host", row.host.toUtf8() + "\n") ||
            !writeFile(rowFolder + "/expect", expect)) {
            std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(rowFolder));
            return 1;
        }
    }
    return 0;
}

struct Row {
    QString name;
    QString host;
    Credential leaf;
    std::vector<Credential> sent;
};

std::shared_ptr<X509> certificateFrom(const QByteArray& der) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    return std::shared_ptr<X509>(d2i_X509(nullptr, &bytes, der.size()), X509_free);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every row of the folder, in the order of their names.
std::vector<Row> readRows(const QString& folder) {
    std::vector<Row> rows;
    for (const QString& name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString rowFolder = folder + u'/' + name;
        const std::vector<QByteArray> chain =
            orvanta::app::certificatesInPem(readFile(rowFolder + "/chain.pem"));
        const QByteArray key = readFile(rowFolder + "/key.pem");
        BIO* bio = BIO_new_mem_buf(key.constData(), static_cast<int>(key.size()));
        std::shared_ptr<EVP_PKEY> privateKey(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr),
                                             EVP_PKEY_free);
        BIO_free(bio);
        if (chain.empty() || !privateKey) {
            std::fprintf(stderr, "row %s: no chain or key\n", qUtf8Printable(name));
            continue;
        }
        Row row;
        row.name = name;
        row.host = QString::fromUtf8(readFile(rowFolder + "/host")).trimmed();
        row.leaf = Credential{privateKey, certificateFrom(chain.front())};
        for (std::size_t i = 1; i < chain.size(); ++i) {
            row.sent.push_back(Credential{nullptr, certificateFrom(chain[i])});
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// A row's page: its server answers every request, and says so.
orvanta::testing::TestServer::Handler rowPage(const QString& name) {
    return [name](orvanta::testing::ServerConnection& connection) {
        while (connection.readRequest()) {
            say(QStringLiteral("request %1").arg(name));
            connection.write(orvanta::testing::httpResponse(
                200, "<!doctype html><link rel=\"icon\" href=\"data:,\"><p>" + name.toUtf8() + "</p>",
                "content-type: text/html\r\n"));
        }
    };
}

// The centre: a login that always succeeds, and a dashboard with a frame of
// every row.
orvanta::testing::TestServer::Handler centre(QByteArray dashboard, std::shared_ptr<quint16> port) {
    return [dashboard = std::move(dashboard), port](orvanta::testing::ServerConnection& connection) {
        while (const std::optional<orvanta::testing::RawRequest> request = connection.readRequest()) {
            const QByteArray line = request->requestLine();
            if (line.startsWith("POST /center/api/center_login_api.php")) {
                const QByteArray answer =
                    "{\"success\":true,\"session_id\":\"table-session\",\"dashboard_url\":"
                    "\"https://localhost:" +
                    QByteArray::number(*port) + "/dashboard\",\"center_name\":\"Table\"}";
                connection.write(
                    orvanta::testing::httpResponse(200, answer, "content-type: application/json\r\n"));
            } else if (line.startsWith("GET /dashboard")) {
                connection.write(
                    orvanta::testing::httpResponse(200, dashboard, "content-type: text/html\r\n"));
            } else {
                connection.write(orvanta::testing::httpResponse(404, "not here"));
            }
        }
    };
}

int serve(const QString& folder) {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    std::vector<std::unique_ptr<orvanta::testing::TestServer>> servers;
    QByteArray frames;
    for (const Row& row : readRows(folder)) {
        servers.push_back(
            std::make_unique<orvanta::testing::TestServer>(row.leaf, row.sent, rowPage(row.name)));
        say(QStringLiteral("row %1 %2").arg(row.name).arg(servers.back()->port()));
        frames += "<iframe title=\"" + row.name.toUtf8() + "\" src=\"https://" + row.host.toUtf8() + ":" +
                  QByteArray::number(servers.back()->port()) + "/row\"></iframe>\n";
    }
    orvanta::testing::ConnectProxy proxy(orvanta::testing::ConnectProxy::Protocol::HttpConnect, "127.0.0.1");
    orvanta::testing::CertificateRequest request;
    request.commonName = "localhost";
    request.dnsNames = {"localhost"};
    const Credential identity = orvanta::testing::makeCredential(request);
    auto port = std::make_shared<quint16>(0);
    orvanta::testing::TestServer centreServer(identity, {},
                                              centre("<!doctype html><html><head><title>table</title><link "
                                                     "rel=\"icon\" href=\"data:,\"></head><body>\n" +
                                                         frames + "</body></html>",
                                                     port));
    *port = centreServer.port();
    say(QStringLiteral("proxy %1").arg(proxy.port()));
    say(QStringLiteral("centre %1").arg(centreServer.port()));
    say(QStringLiteral("sha256 %1").arg(identity.sha256Hex()));
    say(QStringLiteral("ready"));
    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}

QCoro::Task<> sendHead(orvanta::app::HttpClient& client, QUrl url, bool& finished) {
    try {
        co_await client.send(orvanta::app::HttpRequest::withoutBody("HEAD", std::move(url)));
    } catch (const std::exception&) {
        // The verdict is in the hop's record.
    }
    finished = true;
}

int login(int argc, char** argv, const QString& folder, const QString& served) {
    QCoreApplication application(argc, argv);
    std::map<QString, quint16> ports;
    quint16 proxyPort = 0;
    for (const QByteArray& line : readFile(served).split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 3 && words[0] == "row") {
            ports[QString::fromUtf8(words[1])] = static_cast<quint16>(words[2].toUInt());
        } else if (words.size() == 2 && words[0] == "proxy") {
            proxyPort = static_cast<quint16>(words[1].toUInt());
        }
    }
    // The client's own settings and the system's store: hosts that are none
    // of the fallback hosts, so only validation decides.
    orvanta::app::LoginSettings settings;
    settings.fallbackHosts = {"orvanta.example", "www.orvanta.example", "centre.orvanta.example"};
    const QString proxy = QStringLiteral("http://127.0.0.1:%1").arg(proxyPort);
    orvanta::app::LoginClient client(
        orvanta::app::makeTrustPolicy(settings), orvanta::app::LoginClient::Limits{},
        [proxy](const char* name) { return qstrcmp(name, "https_proxy") == 0 ? proxy : QString(); });
    for (const Row& row : readRows(folder)) {
        std::unique_ptr<orvanta::app::HttpClient> attempt = client.fallbackClient();
        const QUrl url(QStringLiteral("https://%1:%2/row").arg(row.host).arg(ports[row.name]));
        bool finished = false;
        QCoro::Task<> running = sendHead(*attempt, url, finished);
        const QDeadlineTimer deadline(30000);
        while (!finished && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        const auto& hops = attempt->hops();
        if (hops.empty() || !hops.front().certificate) {
            say(QStringLiteral("login %1 none no certificate was judged").arg(row.name));
            continue;
        }
        const orvanta::app::CertificateVerdict& verdict = *hops.front().certificate;
        say(QStringLiteral("login %1 %2 %3")
                .arg(row.name, verdict.accepted() ? QStringLiteral("accepted") : QStringLiteral("refused"),
                     verdict.reason));
    }
    say(QStringLiteral("done"));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const QString command = argc > 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (command == "write") {
        return writeRows(folder);
    }
    if (command == "serve") {
        return serve(folder);
    }
    if (command == "login" && argc > 3) {
        return login(argc, argv, folder, QString::fromLocal8Bit(argv[3]));
    }
    std::fputs("usage: orvanta-certificate-rows write|serve FOLDER, or login FOLDER SERVED\n", stderr);
    return 2;
}
