/*
 * Checks, with tables of literal cases, which hosts a certificate's names cover and which hosts or
 * addresses a name constraint's subtree holds. The names are built directly by small helpers, so
 * no case needs a real certificate. Host cases are the parameters of a suite, and each runs and
 * reports as its own test. Subtree cases loop inside a single test, so their assertions print the
 * host to tell which one failed.
 */
#include <gtest/gtest.h>

#include "exchange/trust/certificate_names.h"

namespace orvanta::app {
namespace {

struct NamesCase {
    // Becomes the last part of the test's name through the lambda at the end of the instantiation,
    // so it must be unique and hold only letters, digits or underscores.
    const char* name;
    CertificateNames names;
    QString host;
    bool expected;
};

class CertificateNamesTable : public ::testing::TestWithParam<NamesCase> {};

TEST_P(CertificateNamesTable, OnlyAlternativeNamesCount) {
    const NamesCase& c = GetParam();
    EXPECT_EQ(certificateNamesHost(c.names, c.host), c.expected);
}

// The braces fill the fields by position: DNS names, addresses, common names. The optional common
// names let a case show that they change nothing.
CertificateNames dns(QStringList names, QStringList commonNames = {}) {
    return CertificateNames{std::move(names), {}, std::move(commonNames)};
}

// Addresses are given as text and may be in any notation: "0:0:0:0:0:0:0:1" has to match the host
// "::1".
CertificateNames ip(QStringList addresses, QStringList commonNames = {}) {
    return CertificateNames{{}, std::move(addresses), std::move(commonNames)};
}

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
        NamesCase{"CommonNameNeverCountsEvenAlone", commonNameOnly("localhost"), "localhost", false},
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

// A name constraint's DNS subtree holds its base and every name below it,
// label by label; never a name that merely ends in the same letters.
TEST(NameConstraintSubtrees, DnsSubtreeHoldsItsBaseAndTheNamesBelow) {
    struct Case {
        const char* host;
        const char* base;
        bool inside;
    };
    // "foobar.example.com" ends in the base's letters, but not at a label boundary, so it is
    // outside. A leading dot leaves out the base itself and keeps the names below it; an empty
    // base holds every host.
    const Case cases[] = {
        {"bar.example.com", "bar.example.com", true},
        {"x.bar.example.com", "bar.example.com", true},
        {"BAR.Example.COM.", "bar.example.com", true},
        {"foobar.example.com", "bar.example.com", false},
        {"example.com", "bar.example.com", false},
        {"bar.example.com", ".example.com", true},
        {"example.com", ".example.com", false},
        {"anything.test", "", true},
        {"xn--bcher-kva.test",
         "b\xC3\xBC"
         "cher.test",
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hostInDnsSubtree(QString::fromUtf8(c.host), QString::fromUtf8(c.base)), c.inside)
            << c.host << " in " << c.base;
    }
}

TEST(NameConstraintSubtrees, AddressSubtreeIsAnAddressAndItsMask) {
    // Takes ints so that 255 can be written plainly, and stores each as one byte. It also builds
    // the 32-byte IPv6 subtree below.
    const auto v4 = [](std::initializer_list<int> bytes) {
        QByteArray subtree;
        for (const int byte : bytes) {
            subtree.append(static_cast<char>(byte));
        }
        return subtree;
    };
    struct Case {
        const char* host;
        QByteArray subtree;
        bool inside;
    };
    const Case cases[] = {
        {"10.1.2.3", v4({10, 0, 0, 0, 255, 0, 0, 0}), true},
        {"11.1.2.3", v4({10, 0, 0, 0, 255, 0, 0, 0}), false},
        {"192.168.1.7", v4({192, 168, 1, 7, 255, 255, 255, 255}), true},
        {"192.168.1.8", v4({192, 168, 1, 7, 255, 255, 255, 255}), false},
        {"::1", v4({10, 0, 0, 0, 255, 0, 0, 0}), false},
        {"::1", v4({0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   1,  //
                    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}),
         true},
        {"10.1.2.3", v4({10, 0, 0, 0, 255}), false},
    };
    for (const Case& c : cases) {
        const auto address = ipAddressBytes(QString::fromLatin1(c.host));
        // Ends the test at a host that does not parse, because the next line dereferences the
        // optional.
        ASSERT_TRUE(address.has_value()) << c.host;
        EXPECT_EQ(addressInSubtree(*address, c.subtree), c.inside) << c.host;
    }
}

}  // namespace
}  // namespace orvanta::app
