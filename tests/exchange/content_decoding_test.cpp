/*
 * Feeds decodeContent a table of content-encoding values and bodies and checks what comes back. A
 * row that should decode compares the whole decoded body; a row that should fail compares the
 * failure kind and looks for a part of the sentence in problem. The rows hold their own bytes and
 * share nothing but the size limit and the small JSON sample, so they can run in any order. The
 * limit applies to the decoded size, which the rows at, just over and far over it pin down.
 */
#include <gtest/gtest.h>

#include "exchange/transport/content_decoding.h"
#include "gzip_data.h"

namespace orvanta::app {
namespace {

using Failure = DecodedContent::Failure;
using testing::gzip;

// 1 << 20 is 1048576, the number the Bomb row expects to read in the message; change both
// together.
constexpr qint64 kLimit = 1 << 20;
const QByteArray kJson = R"({"status":"success"})";

// The rows below fill this struct by position, so a new field belongs at the end or the values
// shift.
struct DecodingCase {
    const char* name;
    // Null: no content-encoding field at all.
    QByteArray contentEncoding;
    QByteArray body;
    Failure failure = Failure::None;
    QByteArray decoded{};
    // A part of the sentence that says why it failed.
    QString problem{};
};

class ContentDecodingTable : public ::testing::TestWithParam<DecodingCase> {};

TEST_P(ContentDecodingTable, DecodesGzipOnlyAndSaysWhyNot) {
    const DecodingCase& c = GetParam();
    const DecodedContent result = decodeContent(c.contentEncoding, c.body, kLimit);
    EXPECT_EQ(result.failure, c.failure) << result.problem.toStdString();
    if (c.failure == Failure::None) {
        EXPECT_EQ(result.body, c.decoded);
    } else {
        // An empty problem would match here whatever the sentence says, so a failing row needs to
        // name its words.
        EXPECT_TRUE(result.problem.contains(c.problem)) << result.problem.toStdString();
    }
}

// CutShort drops nine bytes: gzip ends in an eight-byte checksum and length trailer, so the cut
// also takes the last byte of the compressed data. TwoMembersInARow shows that a second gzip
// member continues the body, while TrailingBytes shows that four bytes which start no member are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentDecodingTable,
    ::testing::Values(
        DecodingCase{"NoCoding", QByteArray(), kJson, Failure::None, kJson},
        DecodingCase{"Identity", "identity", kJson, Failure::None, kJson},
        DecodingCase{"Gzip", "gzip", gzip(kJson), Failure::None, kJson},
        DecodingCase{"GzipInCapitals", " GZIP ", gzip(kJson), Failure::None, kJson},
        DecodingCase{"OldNameForGzip", "x-gzip", gzip(kJson), Failure::None, kJson},
        DecodingCase{"TwoMembersInARow", "gzip", gzip("{\"a\":") + gzip("1}"), Failure::None, "{\"a\":1}"},
        DecodingCase{"EmptyBodyNeedsNoDecoding", "gzip", "", Failure::None, ""},
        DecodingCase{"ExactlyAtTheLimit", "gzip", gzip(QByteArray(kLimit, '0')), Failure::None,
                     QByteArray(kLimit, '0')},
        DecodingCase{"NotGzipAtAll",
                     "gzip",
                     "\x1f\x8bnot really gzip",
                     Failure::Corrupt,
                     {},
                     "the compressed data is corrupt ("},
        DecodingCase{
            "PlainTextCalledGzip", "gzip", kJson, Failure::Corrupt, {}, "corrupt (incorrect header check)"},
        DecodingCase{"CutShort", "gzip", gzip(kJson).chopped(9), Failure::Corrupt, {}, "ends early"},
        DecodingCase{"TrailingBytes",
                     "gzip",
                     gzip(kJson) + "junk",
                     Failure::Corrupt,
                     {},
                     "4 bytes follow the end of the compressed data"},
        DecodingCase{"Bomb",
                     "gzip",
                     gzip(QByteArray(2 * kLimit, '0')),
                     Failure::TooLarge,
                     {},
                     "it would be larger than 1048576 bytes"},
        DecodingCase{"OneByteOverTheLimit",
                     "gzip",
                     gzip(QByteArray(kLimit + 1, '0')),
                     Failure::TooLarge,
                     {},
                     "larger than"},
        DecodingCase{"NotOffered",
                     "br",
                     "whatever",
                     Failure::Unsupported,
                     {},
                     "encoded as \"br\", but the client offers gzip only"},
        DecodingCase{"TwoCodings", "gzip, gzip", gzip(gzip(kJson)), Failure::Unsupported, {}, "gzip only"},
        // The field is the server's to fill: a name of its own is not quoted.
        DecodingCase{"UnregisteredCodingNotQuoted",
                     "PHPSESSID=ZQ5ecret7b1d",
                     "whatever",
                     Failure::Unsupported,
                     {},
                     "it is encoded in a coding HTTP does not register, but the client offers gzip only"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvanta::app
