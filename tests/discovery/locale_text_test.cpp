/*
 * Checks how bytes in a locale's encoding become text. The decoding tests name the codeset
 * themselves and so do not depend on the locale of the machine, while the test of
 * environmentCodeset sets LC_ALL through a scoped guard and reads the answer inside that scope.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "discovery/locale_text.h"

namespace orvanta::app {
namespace {

struct DecodeCase {
    const char* name;
    const char* codeset;
    QByteArray bytes;
    QString expected;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeFromCodeset : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeFromCodeset, DecodesTheCodesetNotUtf8) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(decodeFromCodeset(c.bytes, c.codeset), c.expected);
}

// Undecodable bytes must become U+FFFD, with decoding going on after them. Literals such as
// "a\xFF" are split before the b because the hex escape would otherwise take the b as a further
// digit. The row with a null byte gives its length, 3, as the text would otherwise stop after one
// character.
INSTANTIATE_TEST_SUITE_P(
    Codesets, DecodeFromCodeset,
    testing::Values(
        DecodeCase{"Latin9EuroSign", "ISO-8859-15", "Ethernet \xA4\xE9", QStringLiteral(u"Ethernet €é")},
        DecodeCase{"Windows1252EuroSign", "CP1252", "\x80", QStringLiteral(u"€")},
        DecodeCase{"Oem850", "CP850", "R\x82seau", QStringLiteral(u"Réseau")},
        DecodeCase{"Utf8", "UTF-8", "\xE2\x82\xAC", QStringLiteral(u"€")},
        DecodeCase{"Utf8InvalidByteReplaced", "UTF-8",
                   "a\xFF"
                   "b",
                   QStringLiteral(u"a\uFFFDb")},
        DecodeCase{"AsciiHighByteReplacedAndDecodingGoesOn", "ANSI_X3.4-1968",
                   "a\xE9"
                   "b",
                   QStringLiteral(u"a\uFFFDb")},
        DecodeCase{"TruncatedMultiByteAtEndReplaced", "EUC-JP", "a\xA4", QStringLiteral(u"a\uFFFD")},
        DecodeCase{"EmbeddedNulKept", "ISO-8859-15", QByteArray("a\0b", 3),
                   QString(QStringLiteral(u"a")) + QChar(0) + u'b'},
        DecodeCase{"Empty", "ISO-8859-15", QByteArray(), QString()}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(DecodeFromCodesetWhole, OutputLargerThanOneConversionChunkIsDecodedWhole) {
    // In ISO-8859-15 one byte gives one character, so 300,000 bytes must give 300,000 characters.
    // The size shows loss or doubling, and the count shows damage where chunks meet.
    const QByteArray bytes(300'000, '\xE9');
    const QString decoded = decodeFromCodeset(bytes, "ISO-8859-15");
    ASSERT_EQ(decoded.size(), bytes.size());
    EXPECT_EQ(decoded.count(QChar(0xE9)), bytes.size());
}

TEST(DecodeFromCodesetWhole, UnknownCodesetIsAnError) {
    EXPECT_THROW(decodeFromCodeset("x", "NO-SUCH-CODESET-42"), std::runtime_error);
}

// Sets LC_ALL for one scope and restores the previous value.
class ScopedLcAll {
public:
    explicit ScopedLcAll(const char* value) {
        if (const char* previous = std::getenv("LC_ALL")) {
            // Copied, since setenv may invalidate the storage that the pointer from getenv refers
            // to.
            previous_ = previous;
        }
        ::setenv("LC_ALL", value, 1);
    }
    ~ScopedLcAll() {
        // A variable that was not set must be removed again, as an empty value is a different
        // state.
        if (previous_) {
            ::setenv("LC_ALL", previous_->c_str(), 1);
        } else {
            ::unsetenv("LC_ALL");
        }
    }

private:
    std::optional<std::string> previous_;
};

TEST(EnvironmentCodeset, FollowsTheEnvironmentAndFallsBackToTheCLocale) {
    {
        ScopedLcAll lcAll("C.UTF-8");
        EXPECT_EQ(environmentCodeset(), "UTF-8");
    }
    {
        ScopedLcAll lcAll("C");
        // The name glibc gives to plain ASCII, the codeset of its C locale.
        EXPECT_EQ(environmentCodeset(), "ANSI_X3.4-1968");
    }
    {
        // Children fall back to the C locale when the named one is not installed.
        ScopedLcAll lcAll("xx_NOWHERE.ISO-8859-15");
        EXPECT_EQ(environmentCodeset(), "ANSI_X3.4-1968");
    }
}

}  // namespace
}  // namespace orvanta::app
