#include "transport_fixture.h"

#include <QCoreApplication>

#include "exchange/trust/authority_store.h"

namespace orvanta::app::transport_tests {

namespace {

Credential authority(const char* name, const Credential* issuer) {
    testing::CertificateRequest request;
    request.commonName = name;
    request.isAuthority = true;
    return testing::makeCredential(request, issuer);
}

Credential serverOf(const Credential* issuer, long notBefore = -3600, long notAfter = 24 * 3600) {
    testing::CertificateRequest request;
    request.commonName = "localhost";
    request.dnsNames = {"localhost"};
    request.ipAddresses = {"127.0.0.1"};
    request.notBefore = notBefore;
    request.notAfter = notAfter;
    return testing::makeCredential(request, issuer);
}

Credential namedByCommonNameOnly(const Credential* issuer) {
    testing::CertificateRequest request;
    request.commonName = "localhost";
    request.dnsNames = {"elsewhere.test"};
    return testing::makeCredential(request, issuer);
}

template <typename Result>
QCoro::Task<> collect(QCoro::Task<Result> task, std::optional<std::variant<Result, ExchangeError>>& outcome) {
    try {
        outcome = co_await std::move(task);
    } catch (const ExchangeError& error) {
        outcome = error;
    }
}

template <typename Result>
std::variant<Result, ExchangeError> runOnEventLoop(QCoro::Task<Result> task) {
    std::optional<std::variant<Result, ExchangeError>> outcome;
    QCoro::Task<> collecting = collect(std::move(task), outcome);
    while (!outcome) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return *outcome;
}

QCoro::Task<HttpResponse> replacingTheFirst(HttpClient& client, Attempt login, std::shared_ptr<int> made,
                                            ExchangeError error) {
    const bool first = (*made)++ == 0;
    HttpResponse response = co_await login(client);
    if (first) {
        throw error;
    }
    co_return response;
}

}  // namespace

const Pki& pki() {
    static const Pki instance = [] {
        Pki made;
        made.ca = authority("Orvanta Test CA", nullptr);
        made.intermediate = authority("Orvanta Test Intermediate", &made.ca);
        made.trusted = serverOf(&made.ca);
        made.viaIntermediate = serverOf(&made.intermediate);
        made.selfSigned = serverOf(nullptr);
        made.expired = serverOf(nullptr, -7200, -3600);
        made.commonNameOnly = namedByCommonNameOnly(&made.ca);
        return made;
    }();
    return instance;
}

std::unique_ptr<ObservedLoginClient> makeClient(const ClientOptions& options) {
    return std::make_unique<ObservedLoginClient>(makeTrust(options), options.limits,
                                                 lookupIn(options.proxyEnvironment));
}

std::shared_ptr<const TrustPolicy> makeTrust(const ClientOptions& options) {
    const auto noReport = [](const QString& problem) { ADD_FAILURE() << problem.toStdString(); };
    const QString pin = options.pinned ? options.pinned->sha256Hex() : QString(64, u'0');
    // The service host is one of the fallback hosts, or the settings refuse them.
    const QString serviceHost = options.fallbackHosts.section(u',', 2, 2).trimmed();
    LoginSettings settings = loadLoginSettings(lookupIn({{"ORVANTA_SERVICE_HOST", serviceHost},
                                                         {"ORVANTA_FALLBACK_HOSTS", options.fallbackHosts},
                                                         {"ORVANTA_PINNED_SHA256", pin}}),
                                               noReport);
    // The test's own CA reaches the client only through the policy it is given.
    if (options.trustsTestCa) {
        settings.trustedRootsPem = pki().ca.pem();
    }
    return makeTrustPolicy(settings);
}

Outcome run(LoginClient& client, const QString& url, const FormFields& fields) {
    return runOnEventLoop(client.postLogin(QUrl(url), fields));
}

SendOutcome send(HttpClient& client, HttpRequest request) {
    return runOnEventLoop(client.send(std::move(request)));
}

Attempt loginFailingFirstWith(ExchangeError error, const QString& url, const FormFields& fields) {
    return [login = postingLoginForm(QUrl(url), fields), made = std::make_shared<int>(0),
            error](HttpClient& client) { return replacingTheFirst(client, login, made, error); };
}

SendOutcome runInOrder(LoginClient& client, Attempt attempt) {
    return runOnEventLoop(client.inLoginOrder(std::move(attempt)));
}

QString urlOf(quint16 port, const QString& host, const QString& path) {
    return QStringLiteral("https://%1:%2%3").arg(host).arg(port).arg(path);
}

std::string describe(const Outcome& outcome) {
    if (const auto* result = std::get_if<ApiResult>(&outcome)) {
        return "result " + std::to_string(result->statusCode) + " " + result->body.left(200).toStdString();
    }
    const auto& error = std::get<ExchangeError>(outcome);
    return "error kind " + std::to_string(static_cast<int>(error.kind())) + ": " + error.what();
}

std::string describe(const SendOutcome& outcome) {
    if (const auto* response = std::get_if<HttpResponse>(&outcome)) {
        return "response " + std::to_string(response->statusCode) + " " +
               response->body.left(200).toStdString();
    }
    const auto& error = std::get<ExchangeError>(outcome);
    return "error kind " + std::to_string(static_cast<int>(error.kind())) + ": " + error.what();
}

void PrintTo(const Saw& saw, std::ostream* out) {
    *out << "{connections " << saw.connections << ", handshakes " << saw.handshakes << ", requests "
         << saw.requests << ", password " << (saw.password ? "arrived" : "not arrived") << "}";
}

Saw sawBy(const TestServer& server) {
    EXPECT_TRUE(server.waitForNoOpenConnections(3s)) << "a connection outlived its attempt";
    Saw saw;
    saw.connections = server.connections();
    saw.handshakes = server.handshakes();
    const std::vector<testing::RawRequest> requests = server.requests();
    saw.requests = static_cast<int>(requests.size());
    for (const testing::RawRequest& request : requests) {
        saw.password = saw.password || request.raw.contains(kPassword.toUtf8());
    }
    return saw;
}

void expectOutcome(const Outcome& outcome, const Expected& expected, quint16 portA, quint16 portB) {
    if (expected.status) {
        const auto* result = std::get_if<ApiResult>(&outcome);
        ASSERT_NE(result, nullptr) << describe(outcome);
        EXPECT_EQ(result->statusCode, *expected.status);
        EXPECT_EQ(result->body, QString::fromUtf8(expected.body));
        return;
    }
    const auto* error = std::get_if<ExchangeError>(&outcome);
    ASSERT_NE(error, nullptr) << describe(outcome);
    EXPECT_EQ(error->kind(), expected.kind) << error->what();
    const QString text = QString(expected.text)
                             .replace(QStringLiteral("%A"), QString::number(portA))
                             .replace(QStringLiteral("%B"), QString::number(portB));
    EXPECT_TRUE(QString::fromStdString(error->what()).contains(text))
        << "error: " << error->what() << "\nexpected to hold: " << text.toStdString();
    EXPECT_FALSE(QString::fromStdString(error->what()).contains(kPassword)) << error->what();
}

}  // namespace orvanta::app::transport_tests
