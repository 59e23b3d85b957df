// Times the decision on a chain a browser reports, as the dashboard's rule
// makes it (the shared validation against the authorities read once, off
// the calling thread), against the same validation with the system's store
// read afresh for the decision, as a reference; interleaved, in one run.
// The chain is a private authority's that the store does not hold, so both
// look through all of it.
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../common/bench_support.h"
#include "exchange/trust/authority_store.h"
#include "exchange/trust/chain_validation.h"
#include "test_certificates.h"

using namespace orvanta::app;
namespace testing = orvanta::testing;

namespace {

// The reference: the store read from disk for this one decision, then the
// chain verified against it.
bool decideReadingTheStore(const QList<QByteArray>& chain) {
    X509_STORE* store = X509_STORE_new();
    X509_STORE_set_default_paths(store);
    std::vector<X509*> parsed;
    for (const QByteArray& der : chain) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
        parsed.push_back(d2i_X509(nullptr, &bytes, der.size()));
    }
    STACK_OF(X509)* untrusted = sk_X509_new_null();
    for (std::size_t i = 1; i < parsed.size(); ++i) {
        sk_X509_push(untrusted, parsed[i]);
    }
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    X509_STORE_CTX_init(context, store, parsed.front(), untrusted);
    const bool valid = X509_verify_cert(context) == 1;
    X509_STORE_CTX_free(context);
    sk_X509_free(untrusted);
    for (X509* certificate : parsed) {
        X509_free(certificate);
    }
    X509_STORE_free(store);
    return valid;
}

double millisecondsOf(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;

    testing::CertificateRequest rootRequest;
    rootRequest.commonName = "Bench private root";
    rootRequest.isAuthority = true;
    const testing::Credential root = testing::makeCredential(rootRequest);
    testing::CertificateRequest leafRequest;
    leafRequest.commonName = "centre.bench.test";
    leafRequest.dnsNames = {"centre.bench.test"};
    const testing::Credential leaf = testing::makeCredential(leafRequest, &root);
    const QList<QByteArray> chain{leaf.der()};

    LoginSettings settings;
    settings.fallbackHosts = {"bench.test", "www.bench.test", "centre.bench.test"};
    const auto trust = makeTrustPolicy(settings);

    // The first decision may wait for the first reading, which the client
    // starts while the moderator types.
    QElapsedTimer clock;
    clock.start();
    trust->authorities()->prepare();
    judgePresentedChain(*trust, CertificateCheck::Fallback, "centre.bench.test", chain);
    const double first = millisecondsOf(clock);

    std::vector<double> ours;
    std::vector<double> reference;
    for (int round = 0; round < rounds; ++round) {
        clock.restart();
        const CertificateVerdict verdict =
            judgePresentedChain(*trust, CertificateCheck::Fallback, "centre.bench.test", chain);
        ours.push_back(millisecondsOf(clock));
        clock.restart();
        const bool valid = decideReadingTheStore(chain);
        reference.push_back(millisecondsOf(clock));
        if (verdict.accepted() || valid) {
            std::fprintf(stderr, "the bench's private chain validated; it must not\n");
            return 1;
        }
    }
    const double oursMedian = orvanta::bench::median(ours);
    const double referenceMedian = orvanta::bench::median(reference);
    std::printf("decisions: %d of each, interleaved; %d authorities in the store (%d readings)\n", rounds,
                trust->authorities()->current()->size(), trust->authorities()->readings());
    std::printf("first decision, with the first reading under way: %.2f ms\n", first);
    std::printf("ours (the authorities read once, off this thread): median %.3f ms\n", oursMedian);
    std::printf("reference (the system's store read for the decision): median %.3f ms\n", referenceMedian);
    std::printf("ratio %.3f target 0.1\n", oursMedian / referenceMedian);
    return 0;
}
