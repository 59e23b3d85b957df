/*
 * Decides whether a certificate's names cover a host, and whether a host or address lies in a name
 * constraint's subtree. IP addresses of both families become 16 bytes, so that different spellings
 * of one address compare equal; DNS names are compared after comparableHostName() has brought both
 * sides to one form. The two kinds do not mix: a host that parses as an address is matched against
 * the IP entries alone. No state is kept between calls.
 */
#include "exchange/trust/certificate_names.h"

#include <QUrl>
#include <array>
#include <optional>

namespace orvanta::app {

namespace {

using Address = std::array<unsigned char, 16>;

std::optional<std::array<unsigned char, 4>> parseIpv4(QStringView text) {
    std::array<unsigned char, 4> bytes{};
    const QList<QStringView> parts = text.split(u'.');
    if (parts.size() != 4) {
        return std::nullopt;
    }
    for (int i = 0; i < 4; ++i) {
        const QStringView part = parts[i];
        if (part.isEmpty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
            return std::nullopt;
        }
        const int value = part.toInt();
        if (value > 255) {
            return std::nullopt;
        }
        bytes[i] = static_cast<unsigned char>(value);
    }
    return bytes;
}

// An IPv4 address as an IPv4-mapped IPv6 address, or an IPv6 address
// (with "::" and a dotted IPv4 tail allowed); nothing for any other text.
// An IPv6 address as written: its groups in order, and where "::" stood
// (-1: nowhere), before the gap is filled with zeros.
struct WrittenIpv6 {
    std::array<quint16, 8> groups{};
    int count = 0;
    int gapAt = -1;
};

// Walks the text with i at the start of a group on each turn. "1:2::3" gives the groups 1, 2, 3
// with count 3 and gapAt 2.
std::optional<WrittenIpv6> readIpv6Groups(QStringView text) {
    WrittenIpv6 written;
    std::array<quint16, 8>& groups = written.groups;
    int& count = written.count;
    int& gapAt = written.gapAt;
    qsizetype i = 0;
    // A leading "::" has no group before it, so the loop could not meet it. A single leading colon
    // gives an empty group, which is refused below.
    if (text.startsWith(u"::")) {
        gapAt = 0;
        i = 2;
    }
    while (i < text.size()) {
        qsizetype end = text.indexOf(u':', i);
        if (end < 0) {
            end = text.size();
        }
        const QStringView group = text.mid(i, end - i);
        if (group.contains(u'.')) {
            // A dotted IPv4 tail fills the last two groups.
            const auto v4 = parseIpv4(group);
            // The tail must end the text and needs two free places, so at most six groups may
            // stand before it.
            if (!v4 || end != text.size() || count > 6) {
                return std::nullopt;
            }
            groups[count++] = static_cast<quint16>(((*v4)[0] << 8) | (*v4)[1]);
            groups[count++] = static_cast<quint16>(((*v4)[2] << 8) | (*v4)[3]);
            i = end;
            break;
        }
        bool ok = false;
        const uint value = group.toUInt(&ok, 16);
        // The test for eight groups also keeps the write below inside the array.
        if (group.isEmpty() || group.size() > 4 || !ok || count == 8) {
            return std::nullopt;
        }
        groups[count++] = static_cast<quint16>(value);
        if (end == text.size()) {
            i = end;
            break;
        }
        if (text.mid(end).startsWith(u"::")) {
            // A second "::" would leave the length of each gap open.
            if (gapAt >= 0) {
                return std::nullopt;
            }
            gapAt = count;
            i = end + 2;
        } else {
            i = end + 1;
            // One colon at the end, as in "1:2:", promises a group that does not come; "1::" took
            // the branch above.
            if (i == text.size()) {
                return std::nullopt;
            }
        }
    }
    // Without a gap all eight groups must be written; with one, at most seven, so that "::" stands
    // for at least one zero group.
    if ((gapAt < 0 && count != 8) || (gapAt >= 0 && count > 7)) {
        return std::nullopt;
    }
    return written;
}

Address ipv6Address(const WrittenIpv6& written) {
    std::array<quint16, 8> full{};
    if (written.gapAt < 0) {
        full = written.groups;
    } else {
        // For "1:2::3" the tail is 1: groups 1 and 2 go to the front, 3 to the last place, and the
        // five between stay zero.
        const int tail = written.count - written.gapAt;
        std::copy(written.groups.begin(), written.groups.begin() + written.gapAt, full.begin());
        std::copy(written.groups.begin() + written.gapAt, written.groups.begin() + written.count,
                  full.end() - tail);
    }
    Address address{};
    for (int g = 0; g < 8; ++g) {
        // High byte first: the group 2001 becomes the bytes 0x20 and 0x01.
        address[2 * g] = static_cast<unsigned char>(full[g] >> 8);
        address[2 * g + 1] = static_cast<unsigned char>(full[g] & 0xff);
    }
    return address;
}

}  // namespace

std::optional<Address> ipAddressBytes(QStringView text) {
    if (text.startsWith(u'[') && text.endsWith(u']')) {
        text = text.mid(1, text.size() - 2);
    }
    if (const auto v4 = parseIpv4(text)) {
        Address address{};
        address[10] = address[11] = 0xff;
        std::copy(v4->begin(), v4->end(), address.begin() + 12);
        return address;
    }
    if (!text.contains(u':')) {
        return std::nullopt;
    }
    const std::optional<WrittenIpv6> written = readIpv6Groups(text);
    if (!written) {
        return std::nullopt;
    }
    return ipv6Address(*written);
}

QString comparableHostName(const QString& name) {
    QString ascii = QString::fromLatin1(QUrl::toAce(name)).toLower();
    if (ascii.isEmpty()) {
        // Not a name IDNA can express; compare it as it is.
        ascii = name.toLower();
    }
    if (ascii.endsWith(u'.')) {
        ascii.chop(1);
    }
    return ascii;
}

namespace {

// Expects host in its comparable form already; only the pattern is converted here.
bool patternMatches(const QString& rawPattern, const QString& host) {
    const QString pattern = comparableHostName(rawPattern);
    if (pattern.isEmpty()) {
        return false;
    }
    if (!pattern.contains(u'*')) {
        return pattern == host;
    }
    // Only "*." followed by at least two labels: "*.example.org".
    if (!pattern.startsWith(u"*.") || pattern.indexOf(u'*', 1) >= 0) {
        return false;
    }
    const QString parent = pattern.mid(2);
    if (!parent.contains(u'.') || parent.startsWith(u'.') || parent.contains(u"..")) {
        return false;
    }
    const qsizetype firstDot = host.indexOf(u'.');
    return firstDot > 0 && host.mid(firstDot + 1) == parent;
}

}  // namespace

bool certificateNamesHost(const CertificateNames& names, const QString& host) {
    if (host.isEmpty()) {
        return false;
    }
    if (const std::optional<Address> address = ipAddressBytes(host)) {
        for (const QString& entry : names.ipAddresses) {
            // An entry that is no address gives nothing, which equals no address.
            if (ipAddressBytes(entry) == address) {
                return true;
            }
        }
        return false;
    }
    const QString name = comparableHostName(host);
    if (name.isEmpty()) {
        return false;
    }
    return std::any_of(names.dnsNames.begin(), names.dnsNames.end(),
                       [&name](const QString& pattern) { return patternMatches(pattern, name); });
}

bool hostInDnsSubtree(const QString& host, const QString& base) {
    const QString name = comparableHostName(host);
    QString subtree = comparableHostName(base);
    if (subtree.isEmpty()) {
        return true;
    }
    if (subtree.startsWith(u'.')) {
        return name.endsWith(subtree) && name.size() > subtree.size();
    }
    // The added dot keeps "myexample.org" out of the subtree "example.org".
    return name == subtree || name.endsWith(u'.' + subtree);
}

bool addressInSubtree(const Address& address, const QByteArray& subtree) {
    const auto bytes = reinterpret_cast<const unsigned char*>(subtree.constData());
    static constexpr Address kMappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    const bool mapped = std::equal(kMappedPrefix.begin(), kMappedPrefix.begin() + 12, address.begin());
    std::size_t offset = 0;
    std::size_t length = 0;
    if (subtree.size() == 8 && mapped) {
        offset = 12;
        length = 4;
    } else if (subtree.size() == 32) {
        length = 16;
    } else {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char mask = bytes[length + i];
        if ((address[offset + i] & mask) != (bytes[i] & mask)) {
            return false;
        }
    }
    return true;
}

}  // namespace orvanta::app
