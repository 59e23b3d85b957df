#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>

#include "exchange/trust/trust_policy.h"

namespace orvanta::app {

// A server's leaf certificate and the TLS library's objections to its chain,
// as the trust policy reads them. The library's own host-name objection is
// left out: the policy's name rule, which is stricter, decides the names and
// says why in its own words.
PeerCertificate describePeer(const QSslCertificate& leaf, const QList<QSslError>& errors);

// How a certificate chain that a browser reports with a certificate error
// (leaf first, each certificate's DER bytes) is judged: validated by the TLS
// library against the authorities the login trusts (the system's, or the
// policy's own), then the same rules as a connection of the login's `check`
// client. A chain that is empty, holds a certificate that cannot be read, or
// is not in order (each certificate issued by the next) is refused and says
// so.
CertificateVerdict judgePresentedChain(const TrustPolicy& trust, CertificateCheck check, const QString& host,
                                       const QList<QByteArray>& derChain);

}  // namespace orvanta::app
