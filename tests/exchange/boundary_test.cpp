/*
 * Checks the boundary strings that separate the parts of a multipart form: their shape, that they
 * differ, and that the random tail favours no symbol. A boundary is a fixed 19-character prefix
 * followed by 51 characters drawn from a 66-symbol alphabet. The first tests let makeBoundary use
 * its own randomness; the last two pass in a byte source, so the result can be worked out exactly.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "exchange/transport/multipart_form.h"

namespace orvanta::app {
namespace {

TEST(Boundary, HasPrefixLengthAndOnlyAlphabetCharacters) {
    for (int i = 0; i < 50; ++i) {
        const QByteArray boundary = makeBoundary();
        ASSERT_EQ(boundary.size(), 70);
        EXPECT_TRUE(boundary.startsWith(kBoundaryPrefix));
        for (const char c : boundary.mid(kBoundaryPrefix.size())) {
            EXPECT_TRUE(kBoundaryAlphabet.contains(c)) << "unexpected character " << c;
        }
    }
}

TEST(Boundary, PrefixIsNineteenLettersDigitsOrHyphens) {
    ASSERT_EQ(kBoundaryPrefix.size(), 19);
    for (const char c : kBoundaryPrefix) {
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-') << c;
    }
    EXPECT_EQ(kBoundaryAlphabet.size(), 66);
    // A symbol listed twice would be drawn twice as often; the set drops the repeat and its size
    // falls below 66.
    EXPECT_EQ(std::set<char>(kBoundaryAlphabet.begin(), kBoundaryAlphabet.end()).size(), 66u);
}

TEST(Boundary, EveryRequestGetsANewOne) {
    std::set<QByteArray> seen;
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(seen.insert(makeBoundary()).second);
    }
}

TEST(Boundary, EverySymbolAppearsOverManyBoundaries) {
    std::set<char> used;
    // 200 boundaries make 10200 draws, about 154 for each symbol, so a symbol that is missing is
    // one that cannot be drawn, not bad luck.
    for (int i = 0; i < 200; ++i) {
        const QByteArray boundary = makeBoundary();
        for (const char c : boundary.mid(kBoundaryPrefix.size())) {
            used.insert(c);
        }
    }
    EXPECT_EQ(used.size(), 66u);
}

// Feeding every byte value in turn must give every symbol equally often: a
// plain "byte % 66" would favour the first 58 symbols.
TEST(Boundary, EachSymbolIsEquallyLikelyPerByteValue) {
    // Held by reference in the lambda, so the cycle runs on from one boundary to the next instead
    // of restarting at 0.
    int next = 0;
    const RandomByteSource cycling = [&next] { return static_cast<std::uint8_t>(next++ & 0xFF); };
    std::map<char, int> counts;
    // 66 boundaries x 51 symbols = 17 full passes over the 198 accepted bytes.
    for (int i = 0; i < 66; ++i) {
        for (const char c : makeBoundary(cycling).mid(kBoundaryPrefix.size())) {
            ++counts[c];
        }
    }
    ASSERT_EQ(counts.size(), 66u);
    for (const auto& [symbol, count] : counts) {
        EXPECT_EQ(count, 51) << "symbol " << symbol;
    }
}

TEST(Boundary, BytesThatWouldBiasTheDrawAreDrawnAgain) {
    // 198 and 255 are not below 198 (3 x 66) and are skipped. 65 gives the last symbol, 'z'; 66
    // wraps to index 0, '+'; 197 - 132 is 65 again. After the script each byte is 3, '.', which
    // fills the other 48 places.
    const std::vector<std::uint8_t> script = {198, 255, 65, 66, 197};
    std::size_t position = 0;
    const RandomByteSource scripted = [&] {
        return position < script.size() ? script[position++] : std::uint8_t{3};
    };
    const QByteArray random = makeBoundary(scripted).mid(kBoundaryPrefix.size());
    EXPECT_EQ(random.left(4), QByteArray("z+z.")) << random.constData();
    EXPECT_EQ(random.mid(4), QByteArray(47, '.'));
}

}  // namespace
}  // namespace orvanta::app
