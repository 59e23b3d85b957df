// The icon font under a family name of the client's own: what its naming
// table says afterwards, that the rest of the font is untouched and its
// checksums hold, and that anything but a whole sfnt font is refused rather
// than half read.
#include "controls/font_family_name.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <tuple>
#include <vector>

namespace orvanta::app {
namespace {

// The text is held decoded, so two names compare equal wherever their bytes lie in the naming
// table and whichever encoding they were stored in.
struct Name {
    uint16_t platform;
    uint16_t encoding;
    uint16_t language;
    uint16_t nameId;
    QString text;

    bool operator==(const Name& other) const {
        return std::tie(platform, encoding, language, nameId, text) ==
               std::tie(other.platform, other.encoding, other.language, other.nameId, other.text);
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Name.
// The numbers come out in decimal: language 0x409 prints as 1033.
void PrintTo(const Name& name, std::ostream* out) {
    *out << "{" << name.platform << "," << name.encoding << "," << name.language << ", id " << name.nameId
         << ", \"" << name.text.toStdString() << "\"}";
}

// Font numbers are big-endian. The cast to unsigned char keeps a byte such as 0xF5 from being
// sign-extended into the high bits. The caller must keep `at + 1` inside the array, as nothing is
// checked here.
uint32_t u16(const QByteArray& bytes, qsizetype at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 8) |
           static_cast<unsigned char>(bytes[at + 1]);
}
uint32_t u32(const QByteArray& bytes, qsizetype at) {
    return (u16(bytes, at) << 16) | u16(bytes, at + 2);
}
// Appends the low 16 bits of `value`, high byte first; the casts to char drop anything above them.
void putU16(QByteArray& bytes, uint32_t value) {
    bytes.append(static_cast<char>(value >> 8));
    bytes.append(static_cast<char>(value & 0xFF));
}
void putU32(QByteArray& bytes, uint32_t value) {
    putU16(bytes, value >> 16);
    putU16(bytes, value & 0xFFFF);
}

// The sfnt checksum: the bytes added up as big-endian 32-bit words, wrapping modulo 2^32. A size
// that is no multiple of four is filled up with zeros in a copy, so 13 bytes are summed as four
// words. No bytes give 0.
uint32_t wordSum(const QByteArray& bytes, qsizetype at, qsizetype size) {
    QByteArray padded = bytes.mid(at, size);
    while (padded.size() % 4 != 0) {
        padded.append('\0');
    }
    uint32_t sum = 0;
    for (qsizetype i = 0; i < padded.size(); i += 4) {
        sum += u32(padded, i);
    }
    return sum;
}

// Platform 1 is read as one Latin-1 byte per character, any other platform as big-endian UTF-16.
// Code units are appended one by one, so surrogate pairs survive; an odd last byte is dropped.
// encoded() is the inverse and has to follow the same split.
QString decoded(const QByteArray& text, uint16_t platform) {
    if (platform == 1) {
        return QString::fromLatin1(text);
    }
    QString out;
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        out.append(QChar(static_cast<char16_t>(u16(text, i))));
    }
    return out;
}

// One entry of the font's directory. The offset counts from the start of the font and the length
// leaves out the padding. The fields are not in file order: there the checksum comes straight
// after the tag.
struct Table {
    uint32_t tag;
    qsizetype offset;
    qsizetype length;
    uint32_t checksum;
};

// Reads the table count at byte 4, then one 16-byte record per table after the 12-byte header,
// keeping directory order. It trusts the font's numbers, so it is only for fonts built here or
// already accepted by withFamilyName.
std::vector<Table> tablesOf(const QByteArray& font) {
    std::vector<Table> tables;
    for (uint32_t i = 0; i < u16(font, 4); ++i) {
        const qsizetype record = 12 + 16 * static_cast<qsizetype>(i);
        tables.push_back(
            {u32(font, record), u32(font, record + 8), u32(font, record + 12), u32(font, record + 4)});
    }
    return tables;
}

// Gives the names of the first naming table in record order, and an empty list when the font has
// none.
std::vector<Name> namesOf(const QByteArray& font) {
    for (const Table& table : tablesOf(font)) {
        if (table.tag != 0x6E616D65) {
            continue;
        }
        std::vector<Name> names;
        // The table's third 16-bit field says where its strings start, counted from the table's
        // own start. Each record's string offset counts from there.
        const qsizetype storage = table.offset + u16(font, table.offset + 4);
        for (uint32_t i = 0; i < u16(font, table.offset + 2); ++i) {
            // Records are 12 bytes each, after a 6-byte header: platform, encoding, language, name
            // id, then the string's length at 8 and its offset at 10.
            const qsizetype record = table.offset + 6 + 12 * static_cast<qsizetype>(i);
            const auto platform = static_cast<uint16_t>(u16(font, record));
            names.push_back(
                {platform, static_cast<uint16_t>(u16(font, record + 2)),
                 static_cast<uint16_t>(u16(font, record + 4)), static_cast<uint16_t>(u16(font, record + 6)),
                 decoded(font.mid(storage + u16(font, record + 10), u16(font, record + 8)), platform)});
        }
        return names;
    }
    return {};
}

QByteArray encoded(const Name& name) {
    if (name.platform == 1) {
        return name.text.toLatin1();
    }
    QByteArray out;
    for (const QChar character : name.text) {
        putU16(out, character.unicode());
    }
    return out;
}

QByteArray nameTable(const std::vector<Name>& names, uint16_t format = 0) {
    QByteArray table;
    putU16(table, format);
    putU16(table, static_cast<uint32_t>(names.size()));
    // Format 1 puts a 16-bit count of language tags between the records and the strings, which
    // moves the strings on by two bytes. Four names in format 1 start their strings at 6 + 48 + 2
    // = 56; twelve in format 0 start them at 150.
    const qsizetype langTags = format == 1 ? 2 : 0;
    putU16(table, static_cast<uint32_t>(6 + 12 * names.size() + langTags));
    QByteArray strings;
    for (const Name& name : names) {
        const QByteArray text = encoded(name);
        // The last value is the string's offset, so it must be taken before the text is appended:
        // the first name gets 0, and after a 21-byte text the second gets 21. Equal texts are
        // stored again, not shared.
        for (const uint32_t value :
             {uint32_t{name.platform}, uint32_t{name.encoding}, uint32_t{name.language},
              uint32_t{name.nameId}, static_cast<uint32_t>(text.size()),
              static_cast<uint32_t>(strings.size())}) {
            putU16(table, value);
        }
        strings += text;
    }
    if (format == 1) {
        putU16(table, 0);  // no language tags
    }
    return table + strings;
}

// A font of the tables given, in order, laid out as a font file is: the
// directory, then each table padded to a word, their checksums right.
QByteArray fontOf(const std::vector<std::pair<uint32_t, QByteArray>>& tables) {
    QByteArray font;
    putU32(font, 0x00010000);
    putU16(font, static_cast<uint32_t>(tables.size()));
    putU16(font, 16);
    putU16(font, 0);
    putU16(font, 0);
    // The first table follows the directory directly: at byte 44 with two tables, at 60 with
    // three.
    qsizetype offset = 12 + 16 * static_cast<qsizetype>(tables.size());
    QByteArray body;
    for (const auto& [tag, bytes] : tables) {
        putU32(font, tag);
        putU32(font, wordSum(bytes, 0, bytes.size()));
        // The body is a whole number of words whenever a table begins, so each offset is a
        // multiple of four. With head first of two, head lies at 44 and the next table at 44 + 56
        // = 100.
        putU32(font, static_cast<uint32_t>(offset + body.size()));
        // The length is the unpadded one, 54 for head, so a reader gets back exactly the bytes
        // passed in.
        putU32(font, static_cast<uint32_t>(bytes.size()));
        body += bytes;
        while (body.size() % 4 != 0) {
            body.append('\0');
        }
    }
    return font + body;
}

// A tag is four ASCII letters read as one big-endian word: 0x68, 0x65, 0x61, 0x64 spell "head".
constexpr uint32_t kHead = 0x68656164;
constexpr uint32_t kName = 0x6E616D65;
constexpr uint32_t kCmap = 0x636D6170;

QByteArray headTable() {
    // Bytes 8 to 11, the adjustment for the whole font's checksum, stay zero. A font from fontOf()
    // therefore has right table checksums but no right total; withFamilyName has to supply that.
    QByteArray head(54, '\0');
    head[3] = 1;      // version 1.0
    head[12] = 0x5F;  // the magic number, 0x5F0F3CF5
    head[13] = 0x0F;
    head[14] = 0x3C;
    head[15] = static_cast<char>(0xF5);
    return head;
}

// Thirteen bytes, so that this table needs padding. QByteArrayLiteral takes its size from the
// literal, so the zero bytes inside do not end it.
const QByteArray kCmapBytes = QByteArrayLiteral("\x00\x00\x00\x01\x00\x03\x00\x01\x00\x00\x00\x0c\x07");

// The same family under platform 1 and platform 3, so both encodings are rewritten. The full name
// (4) differs between the two, and yet both must become the plain new family.
const std::vector<Name> kIconFontNames = {
    {1, 0, 0, 0, QStringLiteral("Copyright 2015 Google")},
    {1, 0, 0, 1, QStringLiteral("Material Icons")},
    {1, 0, 0, 2, QStringLiteral("Regular")},
    {1, 0, 0, 4, QStringLiteral("Material Icons")},
    {1, 0, 0, 6, QStringLiteral("MaterialIcons-Regular")},
    {3, 1, 0x409, 0, QStringLiteral("Copyright 2015 Google")},
    {3, 1, 0x409, 1, QStringLiteral("Material Icons")},
    {3, 1, 0x409, 2, QStringLiteral("Regular")},
    {3, 1, 0x409, 4, QStringLiteral("Material Icons Regular")},
    {3, 1, 0x409, 6, QStringLiteral("MaterialIcons-Regular")},
    {3, 1, 0x409, 16, QStringLiteral("Material Icons")},
    {3, 1, 0x409, 21, QStringLiteral("Material Icons")},
};

// Names 1, 4, 16 and 21 become the family as given, and name 6 the family without its space. Names
// 0 and 2 keep their text, and the records keep their order.
const std::vector<Name> kRenamed = {
    {1, 0, 0, 0, QStringLiteral("Copyright 2015 Google")},
    {1, 0, 0, 1, QStringLiteral("Orvanta Icons")},
    {1, 0, 0, 2, QStringLiteral("Regular")},
    {1, 0, 0, 4, QStringLiteral("Orvanta Icons")},
    {1, 0, 0, 6, QStringLiteral("OrvantaIcons")},
    {3, 1, 0x409, 0, QStringLiteral("Copyright 2015 Google")},
    {3, 1, 0x409, 1, QStringLiteral("Orvanta Icons")},
    {3, 1, 0x409, 2, QStringLiteral("Regular")},
    {3, 1, 0x409, 4, QStringLiteral("Orvanta Icons")},
    {3, 1, 0x409, 6, QStringLiteral("OrvantaIcons")},
    {3, 1, 0x409, 16, QStringLiteral("Orvanta Icons")},
    {3, 1, 0x409, 21, QStringLiteral("Orvanta Icons")},
};

// The font's checksums as a font reader may test them: each table's, and
// the whole font's against the magic number that head's adjustment makes.
void expectChecksumsHold(const QByteArray& font) {
    for (const Table& table : tablesOf(font)) {
        QByteArray bytes = font.mid(table.offset, table.length);
        if (table.tag == kHead) {
            // The adjustment is worked out from the sum of the whole font, which includes head's
            // own checksum in the directory. Head's checksum is therefore defined with these four
            // bytes as zero.
            bytes.replace(8, 4, QByteArray(4, '\0'));
        }
        EXPECT_EQ(wordSum(bytes, 0, bytes.size()), table.checksum) << "table " << std::hex << table.tag;
    }
    // Tested separately because wordSum() pads its copy, so the total below would not show a
    // missing padding at the end.
    EXPECT_EQ(font.size() % 4, 0);
    EXPECT_EQ(wordSum(font, 0, font.size()), 0xB1B0AFBAu);
}

TEST(WithFamilyName, RenamesEveryNameOfTheFamilyAndKeepsTheOthers) {
    const QByteArray font =
        fontOf({{kCmap, kCmapBytes}, {kHead, headTable()}, {kName, nameTable(kIconFontNames)}});
    const std::optional<QByteArray> renamed = withFamilyName(font, QStringLiteral("Orvanta Icons"));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(namesOf(*renamed), kRenamed);
}

TEST(WithFamilyName, KeepsEveryOtherTableByteForByteAndMakesTheChecksumsRight) {
    const QByteArray font =
        fontOf({{kCmap, kCmapBytes}, {kHead, headTable()}, {kName, nameTable(kIconFontNames)}});
    const std::optional<QByteArray> renamed = withFamilyName(font, QStringLiteral("Orvanta Icons"));
    ASSERT_TRUE(renamed);
    const std::vector<Table> before = tablesOf(font);
    const std::vector<Table> after = tablesOf(*renamed);
    // The loop indexes both lists by the same position, so a differing count must end the test
    // here.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].tag, before[i].tag);
        if (before[i].tag == kCmap) {
            // Compared through each font's own directory, since a table may lie at another offset
            // after the renaming.
            EXPECT_EQ(renamed->mid(after[i].offset, after[i].length),
                      font.mid(before[i].offset, before[i].length));
        } else if (before[i].tag == kHead) {
            QByteArray head = renamed->mid(after[i].offset, after[i].length);
            // The adjustment is blanked on both sides because it must change with the names; every
            // other byte of head has to be the same.
            head.replace(8, 4, QByteArray(4, '\0'));
            EXPECT_EQ(head, font.mid(before[i].offset, before[i].length).replace(8, 4, QByteArray(4, '\0')));
        }
    }
    expectChecksumsHold(*renamed);
}

TEST(WithFamilyName, DropsFamilyNamesItCannotWriteAndThoseOfLanguageTags) {
    // A Japanese Macintosh name and a name in a tagged language would go on
    // saying the old family; a copyright in such an encoding stays.
    const std::vector<Name> names = {
        {1, 1, 11, 0, QStringLiteral("(c)")},
        {1, 1, 11, 1, QStringLiteral("Material Icons")},
        {3, 1, 0x409, 1, QStringLiteral("Material Icons")},
        {3, 1, 0x8000, 1, QStringLiteral("Material Icons")},
    };
    // Language ids from 0x8000 up refer to language tags, which only format 1 has, hence the 1.
    const QByteArray font = fontOf({{kHead, headTable()}, {kName, nameTable(names, 1)}});
    const std::optional<QByteArray> renamed = withFamilyName(font, QStringLiteral("Orvanta Icons"));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(namesOf(*renamed), (std::vector<Name>{{1, 1, 11, 0, QStringLiteral("(c)")},
                                                    {3, 1, 0x409, 1, QStringLiteral("Orvanta Icons")}}));
    // The naming table is last in the font built above, and back() relies on that order being
    // kept.
    EXPECT_EQ(u16(*renamed, tablesOf(*renamed).back().offset), 0u);  // format 0 now
    expectChecksumsHold(*renamed);
}

TEST(WithFamilyName, TheSystemsIconFontTakesTheNewName) {
    QFile file(
        QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));
    if (!file.open(QIODevice::ReadOnly)) {
        GTEST_SKIP() << "the icon font is not installed here";
    }
    const QByteArray font = file.readAll();
    const std::optional<QByteArray> renamed = withFamilyName(font, QStringLiteral("Orvanta Icons"));
    ASSERT_TRUE(renamed);
    // Its unique identifier (name 3) keeps the old family among its words;
    // it names no family.
    int families = 0;
    for (const Name& name : namesOf(*renamed)) {
        if (name.nameId == 1 || name.nameId == 4 || name.nameId == 16 || name.nameId == 21) {
            EXPECT_EQ(name.text, QStringLiteral("Orvanta Icons")) << name.nameId;
            ++families;
        } else if (name.nameId == 6) {
            EXPECT_EQ(name.text, QStringLiteral("OrvantaIcons"));
        }
    }
    // Without this the test would pass on a font in which the loop met no family name at all.
    EXPECT_GT(families, 0);
    expectChecksumsHold(*renamed);
}

// The font is given as a function, which the test body calls. Most cases leave out the family and
// get the valid one, so that only their font can be the reason for the refusal.
struct RefusedCase {
    const char* what;
    std::function<QByteArray()> font;
    QString family = QStringLiteral("Orvanta Icons");
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.what;
}

class WithFamilyNameRefuses : public ::testing::TestWithParam<RefusedCase> {};

// Refusal means an empty optional. One holding an empty byte array would count as true and fail
// here.
TEST_P(WithFamilyNameRefuses, WhatIsNoWholeFont) {
    EXPECT_FALSE(withFamilyName(GetParam().font(), GetParam().family));
}

// The offsets below depend on these two tables in this order; adding or swapping one moves what
// withWord() overwrites.
QByteArray goodFont() {
    return fontOf({{kHead, headTable()}, {kName, nameTable(kIconFontNames)}});
}

// The good font with the 32-bit word at `at` set to `value`.
QByteArray withWord(qsizetype at, uint32_t value) {
    // Checksums are not worked out again. Four bytes are replaced, often two 16-bit fields at
    // once, so `value` must restate the neighbour that should stay the same.
    QByteArray font = goodFont();
    QByteArray word;
    putU32(word, value);
    font.replace(at, 4, word);
    return font;
}

// Offsets in the good font: the directory's records start at 12, head's
// first, name's second; name's table follows head's 56 padded bytes.
constexpr qsizetype kNameRecordAt = 12 + 16;
// This comes to 100. The format is at +0, the count at +2, the start of the strings at +4 and the
// first record at +6.
constexpr qsizetype kNameTableAt = 12 + 2 * 16 + 56;

// Each damaged number points past the 556-byte good font or its 453-byte naming table. 0x0040
// tables would need a directory of 12 + 16 * 64 = 1036 bytes, and 0x0FFF names 6 + 12 * 4095 =
// 49146 bytes of records. Where one word spans two fields the other keeps its value: 0x0002000C is
// format 2 with the true count of 12, and 0x000CFFF0 is that count with the strings at 65520.
INSTANTIATE_TEST_SUITE_P(
    Cases, WithFamilyNameRefuses,
    ::testing::Values(
        RefusedCase{"Empty", [] { return QByteArray(); }},
        RefusedCase{"ShorterThanItsHeader", [] { return goodFont().left(10); }},
        RefusedCase{"AWoff2File", [] { return withWord(0, 0x774F4632); }},
        RefusedCase{"ACollection", [] { return withWord(0, 0x74746366); }},
        RefusedCase{"MoreTablesThanTheFileHolds", [] { return withWord(4, 0x00400000); }},
        RefusedCase{"ATableBeyondTheEnd", [] { return withWord(kNameRecordAt + 8, 0x00100000); }},
        RefusedCase{"ATableLongerThanTheFile", [] { return withWord(kNameRecordAt + 12, 0x00100000); }},
        RefusedCase{"NoNamingTable",
                    [] {
                        // This font is well formed, so the absent naming table is the only thing
                        // to refuse.
                        return fontOf({{kHead, headTable()}, {kCmap, kCmapBytes}});
                    }},
        RefusedCase{"AnUnknownNamingFormat", [] { return withWord(kNameTableAt, 0x0002000C); }},
        RefusedCase{"MoreNamesThanTheTableHolds", [] { return withWord(kNameTableAt, 0x00000FFF); }},
        RefusedCase{"ANameBeyondTheTable", [] { return withWord(kNameTableAt + 6 + 8, 0x0FFF0000); }},
        RefusedCase{"StringsBeyondTheTable", [] { return withWord(kNameTableAt + 2, 0x000CFFF0); }},
        RefusedCase{"AnEmptyFamily", goodFont, QString()},
        RefusedCase{"AFamilyBeyondAscii", goodFont, QStringLiteral("Icônes")},
        RefusedCase{"AFamilyWithALineBreak", goodFont, QStringLiteral("Orvanta\nIcons")}));

}  // namespace
}  // namespace orvanta::app
