/*
 * Checks whether the names in a certificate cover the host being contacted. The DNS and IP entries
 * are the alternative names; as soon as there is one of either, the common name no longer counts.
 * A host that is an IP address matches only IP entries, compared as addresses and not as text,
 * while DNS names match without regard to case or a trailing dot. Each table row builds its names,
 * mostly through the helpers, and states the verdict.
 */
#include <gtest/gtest.h>

#include "exchange/trust/certificate_names.h"

namespace orvanta::app {
namespace {

struct NamesCase {
    const char* name;
    CertificateNames names;
    QString host;
    bool expected;
};

class CertificateNamesTable : public ::testing::TestWithParam<NamesCase> {};

TEST_P(CertificateNamesTable, OnlyAlternativeNamesCountWhenThereAreAny) {
    const NamesCase& c = GetParam();
    EXPECT_EQ(certificateNamesHost(c.names, c.host), c.expected);
}

// Leaves the IP list empty, as ip() below leaves the DNS list empty. The optional common names are
// for rows which prove that they are ignored beside alternative names.
CertificateNames dns(QStringList names, QStringList commonNames = {}) {
    return CertificateNames{std::move(names), {}, std::move(commonNames)};
}

CertificateNames ip(QStringList addresses, QStringList commonNames = {}) {
    return CertificateNames{{}, std::move(addresses), std::move(commonNames)};
}

// Both lists of alternative names stay empty, the one situation in which a common name is
// consulted.
CertificateNames commonNameOnly(QString name) {
    return CertificateNames{{}, {}, {std::move(name)}};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CertificateNamesTable,
    ::testing::Values(
        NamesCase{"DnsNameExact", dns({"centre.a.test"}), "centre.a.test", true},
        NamesCase{"DnsNameAmongOthers", dns({"x.test", "centre.a.test"}), "centre.a.test", true},
        NamesCase{"CaseDoesNotMatter", dns({"Centre.A.Test"}), "CENTRE.a.test", true},
        NamesCase{"TrailingDotsDoNotMatter", dns({"centre.a.test."}), "centre.a.test.", true},
        NamesCase{"OtherDnsName", dns({"elsewhere.test"}), "localhost", false},
        NamesCase{"CommonNameIgnoredBesideDnsNames", dns({"elsewhere.test"}, {"localhost"}), "localhost",
                  false},
        NamesCase{"CommonNameIgnoredBesideIpAddresses", ip({"127.0.0.1"}, {"localhost"}), "localhost", false},
        NamesCase{"CommonNameCountsWithoutAlternativeNames", commonNameOnly("localhost"), "localhost", true},
        NamesCase{"CommonNameMustStillMatch", commonNameOnly("elsewhere.test"), "localhost", false},
        NamesCase{"NoNamesAtAll", CertificateNames{}, "localhost", false},
        NamesCase{"NoHost", dns({"localhost"}), "", false},
        NamesCase{"IpAddressEntry", ip({"127.0.0.1"}), "127.0.0.1", true},
        NamesCase{"OtherIpAddress", ip({"127.0.0.2"}), "127.0.0.1", false},
        NamesCase{"IpAddressWrittenAsDnsName", dns({"127.0.0.1"}), "127.0.0.1", false},
        NamesCase{"IpAddressAsCommonName", commonNameOnly("127.0.0.1"), "127.0.0.1", false},
        NamesCase{"Ipv6InAnyNotation", ip({"0:0:0:0:0:0:0:1"}), "::1", true},
        NamesCase{"Ipv6InBrackets", ip({"::1"}), "[::1]", true},
        NamesCase{"Ipv6Mapped", ip({"::ffff:127.0.0.1"}), "::FFFF:7f00:1", true},
        NamesCase{"Ipv4IsNotItsMappedIpv6", ip({"127.0.0.1"}), "::1", false},
        NamesCase{"WildcardLabel", dns({"*.a.test"}), "www.a.test", true},
        NamesCase{"WildcardNotTheParent", dns({"*.a.test"}), "a.test", false},
        NamesCase{"WildcardOneLabelOnly", dns({"*.a.test"}), "x.www.a.test", false},
        NamesCase{"WildcardNeedsTwoLabelsAfterIt", dns({"*.test"}), "a.test", false},
        NamesCase{"PartialWildcard", dns({"w*.a.test"}), "www.a.test", false},
        NamesCase{"WildcardNotInside", dns({"www.*.test"}), "www.a.test", false},
        NamesCase{"WildcardNeverAnIp", dns({"*.0.0.1"}), "127.0.0.1", false},
        NamesCase{"InternationalNameInAscii", dns({"xn--bcher-kva.test"}),
                  QString::fromUtf8("b\xC3\xBC"
                                    "cher.test"),
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvanta::app
