#pragma once

#include <QString>
#include <QStringList>

namespace orvanta::app {

// The names a server certificate gives for itself.
struct CertificateNames {
    // Subject alternative names of type DNS, and of type IP address (as text).
    QStringList dnsNames;
    QStringList ipAddresses;
    // The subject's common names.
    QStringList commonNames;
};

// Whether the certificate names `host` (RFC 6125): when it has subject
// alternative names of either type, only they count and the common name is
// ignored; an IP address matches only an IP address entry; a wildcard stands
// for exactly one whole left-most label ("*.example.org", never "*.org" or
// "w*.example.org"). Names compare case-insensitively, in their ASCII form,
// without a trailing dot.
bool certificateNamesHost(const CertificateNames& names, const QString& host);

}  // namespace orvanta::app
