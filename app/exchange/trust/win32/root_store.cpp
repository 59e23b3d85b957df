/*
 * Copies the encoded certificates out of the Windows ROOT store. The function opens the store,
 * then walks it, and scope alone releases both: the walk is declared after the store, so its
 * context is freed before the store closes.
 */
#include "root_store.h"

#include <windows.h>

#include <wincrypt.h>

namespace orvanta::app {

namespace {

class SystemStore {
public:
    explicit SystemStore(const wchar_t* name) : store_(::CertOpenSystemStoreW(0, name)) {}
    ~SystemStore() {
        if (store_ != nullptr) {
            ::CertCloseStore(store_, 0);
        }
    }
    SystemStore(const SystemStore&) = delete;
    SystemStore& operator=(const SystemStore&) = delete;

    HCERTSTORE get() const { return store_; }

private:
    HCERTSTORE store_;
};

// Walks a store. Each step frees the certificate of the step before; the
// last one a walk that stops early holds is freed with the walk.
class StoreWalk {
public:
    explicit StoreWalk(HCERTSTORE store) : store_(store) {}
    ~StoreWalk() {
        if (current_ != nullptr) {
            ::CertFreeCertificateContext(current_);
        }
    }
    StoreWalk(const StoreWalk&) = delete;
    StoreWalk& operator=(const StoreWalk&) = delete;

    PCCERT_CONTEXT next() {
        // At the end this stores null, leaving the destructor nothing to free; a further call
        // would start again from the first certificate.
        current_ = ::CertEnumCertificatesInStore(store_, current_);
        return current_;
    }

private:
    HCERTSTORE store_;
    PCCERT_CONTEXT current_ = nullptr;
};

}  // namespace

std::optional<QList<QByteArray>> windowsRootCertificates() {
    const SystemStore store(L"ROOT");
    // A failed open leaves nothing to close, so the caller can still read its error with
    // GetLastError.
    if (store.get() == nullptr) {
        return std::nullopt;
    }
    QList<QByteArray> certificates;
    StoreWalk walk(store.get());
    while (PCCERT_CONTEXT certificate = walk.next()) {
        if (certificate->dwCertEncodingType & X509_ASN_ENCODING) {
            // A deep copy, since the next step frees the context that owns these bytes.
            certificates.append(QByteArray(reinterpret_cast<const char*>(certificate->pbCertEncoded),
                                           static_cast<qsizetype>(certificate->cbCertEncoded)));
        }
    }
    // May be empty, which callers can tell apart from a failed open.
    return certificates;
}

}  // namespace orvanta::app
