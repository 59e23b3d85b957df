#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <optional>

namespace orvanta::app {

// The names a server certificate gives for itself.
struct CertificateNames {
    // Subject alternative names of type DNS, and of type IP address (as text).
    QStringList dnsNames;
    QStringList ipAddresses;
    // The subject's common names.
    QStringList commonNames;
};

// Whether the certificate names `host` (RFC 9525): only its subject
// alternative names count, never its common name, so a certificate without
// them names no host; an IP address matches only an IP address entry; a
// wildcard stands for exactly one whole left-most label ("*.example.org",
// never "*.org" or "w*.example.org"). Names compare case-insensitively, in
// their ASCII form, without a trailing dot.
bool certificateNamesHost(const CertificateNames& names, const QString& host);

// A host name as names are compared: its ASCII (IDNA) form in lower case,
// without a trailing dot.
QString comparableHostName(const QString& host);

// An IP address as 16 bytes (an IPv4 address as its IPv4-mapped IPv6
// address), from its text with or without brackets; nothing for a name.
std::optional<std::array<unsigned char, 16>> ipAddressBytes(QStringView text);

// Whether a host name lies in a name constraint's DNS subtree (RFC 5280,
// 4.2.1.10): the base itself or any name made by adding labels on its left;
// a base with a leading "." only names below it; an empty base, every name.
bool hostInDnsSubtree(const QString& host, const QString& base);

// Whether an IP address (16 bytes, as ipAddressBytes gives) lies in a name
// constraint's IP subtree: an IPv4 address and mask (8 bytes) or an IPv6
// address and mask (32 bytes). A subtree of another length holds nothing.
bool addressInSubtree(const std::array<unsigned char, 16>& address, const QByteArray& subtree);

}  // namespace orvanta::app
