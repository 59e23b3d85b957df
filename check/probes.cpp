#include "probes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QProcess>
#include <QTimer>
#include <algorithm>

#include "check_rules.h"
#include "discovery/adapter_listing_command.h"
#include "discovery/process_runner.h"
#include "exchange/login/login_client.h"
#include "exchange/transport/exchange_limits.h"
#include "exchange/transport/http_client.h"
#include "exchange/trust/login_settings.h"
#include "wait_within.h"

namespace orvanta::check {

namespace {

using app::ExchangeError;

}  // namespace

AdapterFacts probeAdapter(app::ProcessRunner& runner, std::chrono::milliseconds limit) {
    const app::ProcessCommand command = app::adapterListingCommand();
    AdapterFacts facts;
    facts.program = command.program;
    try {
        const std::optional<app::ProcessOutcome> outcome = waitWithin(runner.run(command), limit);
        if (!outcome) {
            facts.failure = QStringLiteral("did not end within %1").arg(app::describeLimit(limit));
            facts.timedOut = true;
            return facts;
        }
        facts.exitCode = outcome->exitCode;
        facts.verdict = app::judgeAdapterListing(outcome->standardOutput, outcome->exitCode);
    } catch (const std::exception& error) {
        facts.failure = QStringLiteral("could not be started: %1").arg(QString::fromStdString(error.what()));
    }
    return facts;
}

SettingsFacts probeSettings(const app::EnvironmentLookup& environment) {
    SettingsFacts facts;
    const app::BuiltInLoginSettings builtIn = app::builtInLoginSettings();
    facts.locked = builtIn.locked;
    facts.loaded = app::loadLoginSettingsWithOrigins(
        builtIn, environment, [&facts](const QString& problem) { facts.problems << problem; });
    return facts;
}

ProxyFacts probeProxy(const QUrl& endpoint, const app::EnvironmentLookup& environment) {
    const app::ProxyChoice choice = app::proxyForUrl(endpoint, environment);
    return proxyFacts(choice, choice.variable, endpoint.host());
}

ResolutionFacts probeResolution(const QString& host, bool throughProxy, std::chrono::milliseconds limit) {
    ResolutionFacts facts;
    facts.host = host;
    facts.throughProxy = throughProxy;
    if (host.isEmpty()) {
        return facts;
    }
    QEventLoop loop;
    std::optional<QHostInfo> answer;
    QObject context;
    const int lookup = QHostInfo::lookupHost(host, &context, [&](const QHostInfo& info) {
        answer = info;
        loop.quit();
    });
    if (!answer) {
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!answer) {
        QHostInfo::abortHostLookup(lookup);
        facts.error = QStringLiteral("the resolver did not answer within %1").arg(app::describeLimit(limit));
        return facts;
    }
    for (const QHostAddress& address : answer->addresses()) {
        facts.addresses << address.toString();
    }
    if (facts.addresses.isEmpty()) {
        facts.error = answer->error() == QHostInfo::NoError ? QStringLiteral("no address found")
                                                            : answer->errorString();
    }
    return facts;
}

namespace {

// The check's attempt: a HEAD request, nothing posted.
QCoro::Task<app::HttpResponse> askHead(app::HttpClient& client, QUrl url) {
    try {
        co_return co_await client.send(
            app::HttpRequest::withoutBody(QByteArrayLiteral("HEAD"), std::move(url)));
    } catch (const ExchangeError&) {
        throw;
    } catch (const std::exception& error) {
        throw ExchangeError(ExchangeError::Kind::Other, error.what());
    }
}

// The login's own order, its clients and its trust policy; the facts are
// each attempt as the login client reports it.
QCoro::Task<ExchangeFacts> askInOrder(std::shared_ptr<app::LoginClient> login,
                                      std::shared_ptr<const std::vector<AttemptFacts>> attempts, QUrl url) {
    try {
        co_await login->inLoginOrder([url](app::HttpClient& client) { return askHead(client, url); });
    } catch (const ExchangeError&) {
        // The failure is in the facts of the attempt it ended.
    }
    co_return ExchangeFacts{QStringLiteral("HEAD"), url, *attempts, {}};
}

}  // namespace

ExchangeFacts probeEndpoint(std::shared_ptr<const app::TrustPolicy> trust, const app::ExchangeLimits& limits,
                            const app::EnvironmentLookup& environment, const QUrl& endpoint,
                            std::chrono::milliseconds limit) {
    auto attempts = std::make_shared<std::vector<AttemptFacts>>();
    auto login = std::make_shared<app::LoginClient>(
        std::move(trust), limits, environment, [attempts](const app::AttemptReport& report) {
            attempts->push_back(AttemptFacts{report.client, report.hops, report.status, report.error});
        });
    std::optional<ExchangeFacts> facts = waitWithin(askInOrder(std::move(login), attempts, endpoint), limit);
    if (facts) {
        return *std::move(facts);
    }
    AttemptFacts unanswered;
    unanswered.error =
        ExchangeError(ExchangeError::Kind::Timeout,
                      QStringLiteral("no answer within %1").arg(app::describeLimit(limit)).toStdString());
    return ExchangeFacts{QStringLiteral("HEAD"), endpoint, {unanswered}, {}};
}

LogFileTail probeLogFile(const QString& path, int maxLines) {
    constexpr qint64 kMostBytes = 512 * 1024;
    QFile file(path);
    if (!file.exists()) {
        return LogFileTail{path, false, {}, {}, false};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return LogFileTail{path, true, file.errorString(), {}, false};
    }
    const qint64 start = std::max<qint64>(0, file.size() - kMostBytes);
    file.seek(start);
    QByteArray bytes = file.read(kMostBytes);
    if (start > 0) {
        // The first line read is cut: it starts before the part read.
        bytes.remove(0, bytes.indexOf('\n') + 1);
    }
    LogFileTail tail = tailOfLog(path, QString::fromUtf8(bytes), maxLines);
    tail.truncated = tail.truncated || start > 0;
    return tail;
}

QStringList probePackageVersions(const QStringList& packages, std::chrono::milliseconds limit) {
    QProcess query;
    query.start(
        QStringLiteral("dpkg-query"),
        QStringList{QStringLiteral("--show"), QStringLiteral("--showformat=${Package} ${Version}\\n")} +
            packages);
    if (!query.waitForFinished(static_cast<int>(limit.count()))) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    // dpkg-query exits with 1 when one of them is not installed; it still
    // lists the others.
    return QString::fromUtf8(query.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

ClientsFacts probeRunningClients(const QString& runtimeFolder) {
    ClientsFacts facts{runtimeFolder, {}};
    const QDir folder(runtimeFolder);
    constexpr qint64 kLongestState = 64 * 1024;
    for (const QString& name :
         folder.entryList({QStringLiteral("org.orvanta.Client.*.state")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        std::optional<ClientFacts> client = readClientState(file.read(kLongestState));
        if (!client) {
            continue;
        }
        // The program the process runs: its path, with " (deleted)" once
        // the file it was started from has been replaced.
        char target[4096] = {};
        const QByteArray link = QByteArray("/proc/") + QByteArray::number(client->pid) + "/exe";
        const ssize_t length = ::readlink(link.constData(), target, sizeof(target) - 1);
        if (length <= 0) {
            continue;
        }
        QString running = QFile::decodeName(QByteArray(target, static_cast<int>(length)));
        const QString deletedMark = QStringLiteral(" (deleted)");
        const bool deleted = running.endsWith(deletedMark);
        if (deleted) {
            running.chop(deletedMark.size());
        }
        if (running != client->program) {
            continue;
        }
        struct stat now {};
        client->replaced = deleted || ::stat(QFile::encodeName(client->program).constData(), &now) != 0 ||
                           static_cast<qint64>(now.st_ino) != client->programInode;
        facts.clients.push_back(*client);
    }
    return facts;
}

}  // namespace orvanta::check
