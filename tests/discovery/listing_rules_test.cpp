/*
 * Checks which address an adapter listing yields, by feeding literal listings and exit codes to
 * interpretAdapterListing and judgeAdapterListing. A parameterized table covers the first
 * function, each row pairing a listing with the exact text expected back. A second table, walked
 * in a loop, checks that the other function reaches the same outcome and also names the line it
 * accepted. The helper listing() puts a shared title line in front of the adapter lines, since the
 * first line is expected not to be read as an adapter. A last case puts the only match at the end
 * of a very large listing.
 */
#include <gtest/gtest.h>

#include <QString>
#include <optional>
#include <string>

#include "discovery/adapter_listing.h"

namespace orvanta::app {
namespace {

// Ends in CR LF so that the text added by listing() starts on a new line; the TitleWithoutLineEnd
// row trims that ending off.
const QString kTitle =
    QStringLiteral("\"Connection Name\",\"Network Adapter\",\"Physical Address\",\"Transport Name\"\r\n");

struct ListingCase {
    // Becomes the last part of the generated test name, so it must be unique in the table and hold
    // only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    QString output;
    // Any value but 0, negative ones included, must give the not-found text even when the output
    // holds a usable address.
    int exitCode;
    // Compared exactly, not as a normalized address: the third field without its quotes and outer
    // white space, for instance "0011.2233.4455 zz".
    QString expected;
};

// GoogleTest finds this through the argument's namespace and prints the short name in messages
// instead of the raw bytes of the struct.
void PrintTo(const ListingCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds nothing after the lines, so each row decides for itself whether its last line has a line
// end.
QString listing(const QString& lines) {
    return kTitle + lines;
}

class ListingRules : public testing::TestWithParam<ListingCase> {};

TEST_P(ListingRules, PicksTheFirstWiredOrWirelessAddress) {
    const ListingCase& c = GetParam();
    // Both sides become std::string so that GoogleTest prints readable text when they differ.
    EXPECT_EQ(interpretAdapterListing(c.output, c.exitCode).toStdString(), c.expected.toStdString());
}

const QString kNotFound = kMacNotFound.toString();

// A name is expected to match when it contains ethernet, wifi or wi-fi in any letter case, and the
// address is the third piece between quote-comma-quote separators, so unquoted fields or a space
// after the comma give nothing. The exact text N/A or a blank address sends the search on, while
// n/a is returned as it stands. A lone CR does not split lines: in that row the Wi-Fi text stays
// part of the Ethernet line, whose third piece is N/A. The length 10 in the binary row keeps the
// leading null and counts nine written bytes plus the terminator.
INSTANTIATE_TEST_SUITE_P(
    Listing, ListingRules,
    testing::Values(
        ListingCase{"TitleOnly", kTitle, 0, kNotFound}, ListingCase{"EmptyOutput", QString(), 0, kNotFound},
        ListingCase{"TitleWithoutLineEnd", kTitle.trimmed(), 0, kNotFound},
        ListingCase{"AddressTakenUnchanged",
                    listing("\"Ethernet\",\"Intel(R) Ethernet Connection\",\"00-11-22-33-44-55\","
                            "\"\\Device\\Tcpip_{4D36E972}\"\r\n"),
                    0, "00-11-22-33-44-55"},
        ListingCase{"AddressNotReformatted", listing("\"Ethernet\",\"x\",\"0011.2233.4455 zz\",\"t\"\r\n"), 0,
                    "0011.2233.4455 zz"},
        ListingCase{"NameInUpperCase", listing("\"WI-FI\",\"x\",\"AA-BB-CC-DD-EE-FF\",\"t\"\r\n"), 0,
                    "AA-BB-CC-DD-EE-FF"},
        ListingCase{"WifiWithoutHyphen", listing("\"Home WiFi 3\",\"x\",\"AA-BB-CC-DD-EE-01\",\"t\"\r\n"), 0,
                    "AA-BB-CC-DD-EE-01"},
        ListingCase{"NameContainingEthernet",
                    listing("\"vEthernet (Default Switch)\",\"Hyper-V\",\"00-15-5D-00-00-01\",\"t\"\r\n"), 0,
                    "00-15-5D-00-00-01"},
        ListingCase{"NumberedEthernet", listing("\"Ethernet 2\",\"x\",\"00-15-5D-00-00-02\",\"t\"\r\n"), 0,
                    "00-15-5D-00-00-02"},
        ListingCase{"WirelessNetworkConnectionIgnored",
                    listing("\"Wireless Network Connection\",\"x\",\"00-11-22-33-44-55\",\"t\"\r\n"), 0,
                    kNotFound},
        ListingCase{"LocalAreaConnectionIgnored",
                    listing("\"Local Area Connection\",\"x\",\"00-11-22-33-44-55\",\"t\"\r\n"), 0, kNotFound},
        ListingCase{"NotAvailablePassedOverLaterLineWins",
                    listing("\"Ethernet\",\"x\",\"N/A\",\"Media disconnected\"\r\n"
                            "\"Wi-Fi\",\"y\",\"AA-BB-CC-DD-EE-02\",\"t\"\r\n"),
                    0, "AA-BB-CC-DD-EE-02"},
        ListingCase{"EmptyAddressPassedOver",
                    listing("\"Ethernet\",\"x\",\"\",\"t\"\r\n"
                            "\"Ethernet 2\",\"y\",\"AA-BB-CC-DD-EE-03\",\"t\"\r\n"),
                    0, "AA-BB-CC-DD-EE-03"},
        ListingCase{"BlankAddressPassedOver",
                    listing("\"Ethernet\",\"x\",\"   \",\"t\"\r\n"
                            "\"Ethernet 2\",\"y\",\"AA-BB-CC-DD-EE-04\",\"t\"\r\n"),
                    0, "AA-BB-CC-DD-EE-04"},
        ListingCase{"LowerCaseNotAvailableAccepted", listing("\"Ethernet\",\"x\",\"n/a\",\"t\"\r\n"), 0,
                    "n/a"},
        ListingCase{"FirstMatchWinsWhateverItsState",
                    listing("\"Local Area Connection\",\"x\",\"00-00-00-00-00-09\",\"t\"\r\n"
                            "\"Ethernet\",\"x\",\"AA-BB-CC-DD-EE-05\",\"Media disconnected\"\r\n"
                            "\"Wi-Fi\",\"y\",\"AA-BB-CC-DD-EE-06\",\"\\Device\\Tcpip_{1}\"\r\n"),
                    0, "AA-BB-CC-DD-EE-05"},
        ListingCase{"NonZeroExitWinsOverAMatch",
                    listing("\"Ethernet\",\"x\",\"AA-BB-CC-DD-EE-07\",\"t\"\r\n"), 1, kNotFound},
        ListingCase{"NegativeExitWinsOverAMatch",
                    listing("\"Ethernet\",\"x\",\"AA-BB-CC-DD-EE-07\",\"t\"\r\n"), -1, kNotFound},
        ListingCase{"BareLineFeeds",
                    "\"Connection Name\",\"Network Adapter\",\"Physical Address\",\"Transport Name\"\n"
                    "\"Ethernet\",\"x\",\"N/A\",\"t\"\n"
                    "\"Wi-Fi\",\"y\",\"AA-BB-CC-DD-EE-08\",\"t\"\n",
                    0, "AA-BB-CC-DD-EE-08"},
        ListingCase{"MixedLineEnds",
                    listing("\"Ethernet\",\"x\",\"N/A\",\"t\"\n"
                            "\"Wi-Fi\",\"y\",\"AA-BB-CC-DD-EE-09\",\"t\"\r\n"),
                    0, "AA-BB-CC-DD-EE-09"},
        ListingCase{"LastLineWithoutLineEnd", listing("\"Ethernet\",\"x\",\"AA-BB-CC-DD-EE-0A\",\"t\""), 0,
                    "AA-BB-CC-DD-EE-0A"},
        ListingCase{
            "BareCarriageReturnDoesNotEndALine",
            listing("\"Ethernet\",\"x\",\"N/A\",\"t\"\r\"Wi-Fi\",\"y\",\"AA-BB-CC-DD-EE-0B\",\"t\"\r\n"), 0,
            kNotFound},
        ListingCase{"WhiteSpaceAroundLineAndAddress",
                    listing("\r\n   \t\r\n  \"Ethernet\",\"x\",\"  AA-BB-CC-DD-EE-0C\t\",\"t\"   \r\n"), 0,
                    "AA-BB-CC-DD-EE-0C"},
        ListingCase{"ThreeFieldsClosingQuoteRemoved", listing("\"Ethernet\",\"x\",\"AA-BB-CC-DD-EE-0D\"\r\n"),
                    0, "AA-BB-CC-DD-EE-0D"},
        ListingCase{"FewerThanThreePiecesSkipped",
                    listing("\"Ethernet\",\"AA-BB-CC-DD-EE-0E\"\r\n"
                            "Ethernet,x,AA-BB-CC-DD-EE-0F,t\r\n"
                            "\"Ethernet\", \"x\", \"AA-BB-CC-DD-EE-10\", \"t\"\r\n"),
                    0, kNotFound},
        ListingCase{"QuotesInsideFieldsRemoved", listing("\"Ether\"\"net\",\"x\",\"AA\"\"-BB\",\"t\"\r\n"), 0,
                    "AA-BB"},
        ListingCase{"NoTitleLineFirstLineUnread",
                    "\"Ethernet\",\"x\",\"AA-BB-CC-DD-EE-11\",\"t\"\r\n"
                    "\"Wi-Fi\",\"y\",\"AA-BB-CC-DD-EE-12\",\"t\"\r\n",
                    0, "AA-BB-CC-DD-EE-12"},
        ListingCase{"NameNotTrimmedButStillMatched",
                    listing("\"  ethernet  \",\"x\",\"AA-BB-CC-DD-EE-13\",\"t\"\r\n"), 0,
                    "AA-BB-CC-DD-EE-13"},
        ListingCase{"AccentedLookalikeDoesNotMatch",
                    listing("\"ÉTHERNET Ψ\",\"x\",\"AA-BB-CC-DD-EE-15\",\"t\"\r\n"), 0, kNotFound},
        ListingCase{"NonAsciiNameWithAWordMatches",
                    listing(QStringLiteral(u"\"Réseau ETHERNET\",\"x\",\"AA-BB-CC-DD-EE-16\",\"t\"\r\n")), 0,
                    "AA-BB-CC-DD-EE-16"},
        ListingCase{
            "LongNameMatches",
            listing(QString(300, u'x') + QStringLiteral("WIFI\",\"x\",\"AA-BB-CC-DD-EE-17\",\"t\"\r\n")), 0,
            "AA-BB-CC-DD-EE-17"},
        ListingCase{"WordSplitByQuoteStillMatches",
                    listing("\"Wi\"-Fi\",\"x\",\"AA-BB-CC-DD-EE-14\",\"t\"\r\n"), 0, "AA-BB-CC-DD-EE-14"},
        ListingCase{"BinaryBytesNeverMatch",
                    listing(QString::fromLatin1(QByteArray("\0\xff\xfe\"\x01,\"\x80\x81", 10)) + "\r\n"), 0,
                    kNotFound}),
    [](const testing::TestParamInfo<ListingCase>& info) { return std::string(info.param.name); });

// Which line gave the address, as the readiness check reports it: lines
// counted from the title line, blank ones included, the line without the
// white space around it and the connection name without its quotes.
struct WinningLineCase {
    const char* name;
    QString output;
    int exitCode;
    // Empty when no line may win. The first line after the title is 1, so the title itself counts
    // as 0.
    std::optional<qsizetype> number;
    // Defaulted, like text, so that rows without a winner can stop at std::nullopt; both are
    // compared only when number has a value.
    QString connectionName{};
    QString text{};
};

TEST(ListingRulesWinningLine, NameTheLineThatGaveTheAddress) {
    // The row with blank lines expects 3: the empty line after the title is 1, the line of spaces
    // and a tab is 2, and the Ethernet 2 line is 3. Its expected text loses the white space at
    // both ends but keeps the white space inside the quoted address.
    const WinningLineCase cases[] = {
        {"FirstLineAfterTheTitle", listing("\"Ethernet\",\"virtio_net\",\"02-00-00-00-00-01\",\"eth0\"\r\n"),
         0, 1, "Ethernet", "\"Ethernet\",\"virtio_net\",\"02-00-00-00-00-01\",\"eth0\""},
        {"LaterLineAfterOnesPassedOver",
         listing("\"Ethernet\",\"x\",\"N/A\",\"Media disconnected\"\r\n"
                 "\"Local Area Connection\",\"x\",\"00-11-22-33-44-55\",\"t\"\r\n"
                 "\"Wi-Fi\",\"iwlwifi\",\"AA-BB-CC-DD-EE-02\",\"wlan0\"\r\n"),
         0, 3, "Wi-Fi", "\"Wi-Fi\",\"iwlwifi\",\"AA-BB-CC-DD-EE-02\",\"wlan0\""},
        {"BlankLinesCountedAndWhiteSpaceDropped",
         listing("\r\n   \t\n  \"Ethernet 2\",\"x\",\"  AA-BB-CC-DD-EE-0C\t\",\"t\"   \r\n"), 0, 3,
         "Ethernet 2", "\"Ethernet 2\",\"x\",\"  AA-BB-CC-DD-EE-0C\t\",\"t\""},
        {"NameKeepsItsCaseAndLosesItsQuotes", listing("\"vEther\"\"net (br0)\",\"x\",\"AA-BB\",\"t\""), 0, 1,
         "vEthernet (br0)", "\"vEther\"\"net (br0)\",\"x\",\"AA-BB\",\"t\""},
        {"NoLineWhenNotFound", listing("\"Ethernet\",\"x\",\"N/A\",\"t\"\r\n"), 0, std::nullopt},
        {"NoLineWhenTheCommandFailed", listing("\"Ethernet\",\"x\",\"AA-BB-CC-DD-EE-07\",\"t\"\r\n"), 1,
         std::nullopt},
    };
    for (const WinningLineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const AdapterListingVerdict verdict = judgeAdapterListing(c.output, c.exitCode);
        // The rows carry no expected address, so this equality is the check on the outcome here;
        // the first table checks the value itself.
        EXPECT_EQ(verdict.outcome, interpretAdapterListing(c.output, c.exitCode));
        // An ASSERT because the dereferences below rely on it. A mismatch leaves the whole test,
        // so the rows after it are then not run.
        ASSERT_EQ(verdict.accepted.has_value(), c.number.has_value());
        if (c.number) {
            EXPECT_EQ(verdict.accepted->number, *c.number);
            EXPECT_EQ(verdict.accepted->connectionName.toStdString(), c.connectionName.toStdString());
            EXPECT_EQ(verdict.accepted->text.toStdString(), c.text.toStdString());
        }
    }
}

TEST(ListingRulesScale, MillionLinesAreScannedToTheEnd) {
    // Holds a usable address under a name that must not match, so every repeated line has to be
    // passed over because of its name.
    const QString skipped = QStringLiteral("\"Local Area Connection\",\"x\",\"00-11-22-33-44-55\",\"t\"\r\n");
    // One skipped line is 53 characters, so this makes about 53 million characters, or 106 MB as
    // UTF-16. The only match comes last and has no line end, so stopping early or dropping an
    // unterminated tail would give another result.
    const QString output = kTitle + skipped.repeated(1'000'000) +
                           QStringLiteral("\"Ethernet\",\"x\",\"AA-BB-CC-DD-EE-FF\",\"t\"");
    EXPECT_EQ(interpretAdapterListing(output, 0).toStdString(), "AA-BB-CC-DD-EE-FF");
}

}  // namespace
}  // namespace orvanta::app
