#include <gtest/gtest.h>

#include "exchange/transport/strict_utf8.h"

namespace orvanta::app {
namespace {

struct Utf8Case {
    const char* name;
    QByteArray bytes;
    std::optional<QString> expected;
};

class StrictUtf8Table : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(StrictUtf8Table, DecodesOnlyWellFormedText) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(decodeStrictUtf8(c.bytes), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrictUtf8Table,
    ::testing::Values(
        Utf8Case{"Empty", "", QString("")},
        Utf8Case{"Ascii", "{\"status\":\"ok\"}", QString("{\"status\":\"ok\"}")},
        Utf8Case{"NulIsText", QByteArray("a\0b", 3), QString::fromUtf8("a\0b", 3)},
        Utf8Case{"TwoThreeFourBytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", QString::fromUtf8("é€😀")},
        Utf8Case{"ByteOrderMarkIsKept", "\xEF\xBB\xBFx", QString(QChar(0xFEFF)) + "x"},
        Utf8Case{"LoneContinuation", "a\x80", std::nullopt}, Utf8Case{"Latin1Byte", "caf\xE9", std::nullopt},
        Utf8Case{"OverlongSlash", "\xC0\xAF", std::nullopt},
        Utf8Case{"OverlongThreeByte", "\xE0\x80\xAF", std::nullopt},
        Utf8Case{"EncodedSurrogate", "\xED\xA0\x80", std::nullopt},
        Utf8Case{"PastU10FFFF", "\xF4\x90\x80\x80", std::nullopt},
        Utf8Case{"FiveByteLead", "\xF8\x88\x80\x80\x80", std::nullopt},
        Utf8Case{"CutOffAtTheEnd", "ok\xE2\x82", std::nullopt},
        Utf8Case{"CutOffInTheMiddle", "\xE2\x82x", std::nullopt},
        Utf8Case{"LastValidCodePoint", "\xF4\x8F\xBF\xBF", QString::fromUcs4(U"\U0010FFFF", 1)}),
    [](const auto& info) { return std::string(info.param.name); });

// A body split anywhere must decode the same as a whole: the decoder never
// sees chunks, so a multi-byte character across a read border is kept.
TEST(StrictUtf8Whole, LongMultiByteTextSurvives) {
    QString text;
    for (int i = 0; i < 5000; ++i) {
        text += QString::fromUtf8("é€😀");
    }
    EXPECT_EQ(decodeStrictUtf8(text.toUtf8()), text);
}

}  // namespace
}  // namespace orvanta::app
