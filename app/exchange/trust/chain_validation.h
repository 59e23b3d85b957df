// The one validation of a server's certificate chain. The login runs it on
// the chain its connection's peer presented, the dashboard on the chain the
// browser reports for a page, and orvanta-check on the login's: the same
// routine against the same authorities, with the same verdict in the same
// words. The TLS library (OpenSSL) stays behind this header: its code is all
// in chain_validation.cpp, which builds for Linux and for Windows alike.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

#include "exchange/trust/trust_policy.h"

namespace orvanta::app {

// Bounds on what is judged at all, so that a hostile chain costs bounded
// time: more certificates, a larger certificate or more names than these
// are refused unchecked, with the bound named. Real servers stay far below
// them (a chain of two or three, a few kilobytes, a few dozen names).
inline constexpr int kMaxPresentedCertificates = 20;
inline constexpr qsizetype kMaxCertificateBytes = 64 * 1024;
inline constexpr int kMaxAlternativeNames = 1000;
// The longest path from a server's certificate to its root that validates.
inline constexpr int kMaxChainDepth = 10;

// A set of trusted certificate authorities, read once and never changed
// afterwards, so that any number of validations may share it on any thread.
class TrustAnchors {
public:
    // From DER certificates, as a platform's store gives them; `source` says
    // where they came from (for the reasons), and `problem`, if the store
    // could not be read, why. An entry that is not a certificate is left out
    // and counted.
    static std::shared_ptr<const TrustAnchors> fromDer(const std::vector<QByteArray>& certificates,
                                                       QString source = {}, QString problem = {});
    // Every certificate of a PEM bundle; nothing else in it counts.
    static std::shared_ptr<const TrustAnchors> fromPem(const QByteArray& bundle, QString source = {});

    ~TrustAnchors();
    TrustAnchors(const TrustAnchors&) = delete;
    TrustAnchors& operator=(const TrustAnchors&) = delete;

    // How many authorities it holds, and how many entries were unreadable.
    int size() const { return size_; }
    int unreadable() const { return unreadable_; }
    const QString& source() const { return source_; }
    // Why the store could not be read; empty when it could.
    const QString& problem() const { return problem_; }

    // The TLS library's form; only chain_validation.cpp knows it.
    struct Store;
    const Store& store() const { return *store_; }

private:
    TrustAnchors(std::unique_ptr<Store> store, int size, int unreadable, QString source, QString problem);

    std::unique_ptr<Store> store_;
    int size_ = 0;
    int unreadable_ = 0;
    QString source_;
    QString problem_;
};

// Judges the chain a server presented for `host` (each certificate's DER
// bytes, the server's certificate first, the others in any order, extras
// allowed) against `anchors`, now. It validates only when all of these hold:
// - a path from the server's certificate through the presented ones leads to
//   one of the authorities, every certificate on it within its dates,
//   correctly signed, issued by a certificate authority for serving TLS
//   (basic constraints, key usage, extended key usage, path lengths and the
//   TLS library's other checks);
// - no key on the path (the root's included) is below the TLS library's
//   default security level, 112 bits: RSA and DSA of 2048 bits and more,
//   elliptic curves of 224 bits and more; and no signature on it uses a
//   weaker digest (SHA-1, MD5);
// - the server's certificate is not an authority's and may not sign
//   certificates;
// - one of its subject alternative names names the host (never its common
//   name), and every authority's name constraints allow both the names in
//   the certificates and the host itself, so that a wildcard cannot reach a
//   name an authority may not issue for; a constraint of a form that cannot
//   be checked refuses the chain.
ChainFindings validateChain(const TrustAnchors& anchors, const QString& host,
                            const QList<QByteArray>& derChain);

// How the certificate chain a server presented for `host` is judged by the
// client `check`: validated against the policy's authorities as they are
// now, then the policy's rules (the pins, for the fallback). The login's
// connections, the dashboard's pages and the check all decide through this.
CertificateVerdict judgePresentedChain(const TrustPolicy& trust, CertificateCheck check, const QString& host,
                                       const QList<QByteArray>& derChain);

}  // namespace orvanta::app
