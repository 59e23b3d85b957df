#include "probes.h"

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

using app::CertificateCheck;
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
    // The variable that names a proxy, as the choice reads it: the
    // lower-case one wins.
    QString variable;
    for (const char* name : {"https_proxy", "HTTPS_PROXY"}) {
        if (!environment(name).trimmed().isEmpty()) {
            variable = QString::fromLatin1(name);
            break;
        }
    }
    return proxyFacts(app::proxyForUrl(endpoint, environment), variable, endpoint.host());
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

// One attempt: the request through one client, which it closes whatever
// happens, and how each hop went.
QCoro::Task<AttemptFacts> askOnce(std::unique_ptr<app::HttpClient> client, CertificateCheck check, QUrl url) {
    AttemptFacts attempt;
    attempt.client = check;
    try {
        const app::HttpResponse response =
            co_await client->send(app::HttpRequest::withoutBody(QByteArrayLiteral("HEAD"), std::move(url)));
        attempt.status = response.statusCode;
    } catch (const ExchangeError& error) {
        attempt.error = error;
    } catch (const std::exception& error) {
        attempt.error = ExchangeError(ExchangeError::Kind::Other, error.what());
    }
    client->close();
    attempt.hops = client->hops();
    co_return attempt;
}

// The login's order: the validating client first, the fallback only after a
// failure the trust policy retries, and never a third attempt.
QCoro::Task<ExchangeFacts> askInOrder(std::shared_ptr<const app::LoginClient> login,
                                      std::shared_ptr<const app::TrustPolicy> trust, QUrl url) {
    ExchangeFacts facts{QStringLiteral("HEAD"), url, {}, {}};
    facts.attempts.push_back(co_await askOnce(login->secureClient(), CertificateCheck::Validating, url));
    const std::optional<ExchangeError>& failure = facts.attempts.front().error;
    if (failure && trust->mayRetryWithFallback(*failure)) {
        facts.attempts.push_back(co_await askOnce(login->fallbackClient(), CertificateCheck::Fallback, url));
    }
    co_return facts;
}

}  // namespace

ExchangeFacts probeEndpoint(std::shared_ptr<const app::LoginClient> login,
                            std::shared_ptr<const app::TrustPolicy> trust, const QUrl& endpoint,
                            std::chrono::milliseconds limit) {
    std::optional<ExchangeFacts> facts =
        waitWithin(askInOrder(std::move(login), std::move(trust), endpoint), limit);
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

}  // namespace orvanta::check
