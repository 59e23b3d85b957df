#include "exchange/trust/system_authorities.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

#include "root_store.h"

namespace orvanta::app {

namespace {

struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};

}  // namespace

bool addSystemAuthorities(X509_STORE* store) {
    // OpenSSL's own paths mean nothing on Windows: the system's authorities
    // are those of its ROOT store, the ones Schannel trusts.
    const std::optional<QList<QByteArray>> roots = windowsRootCertificates();
    if (!roots) {
        return false;
    }
    for (const QByteArray& der : *roots) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
        const std::unique_ptr<X509, X509Free> certificate(d2i_X509(nullptr, &bytes, der.size()));
        // One the store cannot take (a duplicate, or one OpenSSL cannot read)
        // leaves the others trusted.
        if (certificate) {
            X509_STORE_add_cert(store, certificate.get());
        }
    }
    return true;
}

}  // namespace orvanta::app
