#include "controls/font_family_name.h"

#include <array>
#include <cstdint>
#include <vector>

namespace orvanta::app {

namespace {

// The sfnt container (OpenType's "Font file" chapter):
// a table directory, then the tables, each a whole number of 32-bit words.
constexpr uint32_t kTrueType = 0x00010000;
constexpr uint32_t kOpenTypeCff = 0x4F54544F;    // "OTTO"
constexpr uint32_t kAppleTrueType = 0x74727565;  // "true"
constexpr uint32_t kNameTag = 0x6E616D65;        // "name"
constexpr uint32_t kHeadTag = 0x68656164;        // "head"
constexpr qsizetype kDirectoryHeader = 12;
constexpr qsizetype kTableRecord = 16;
constexpr qsizetype kNameHeader = 6;
constexpr qsizetype kNameRecord = 12;
// Where head keeps the adjustment that makes the whole font sum to the magic.
constexpr qsizetype kHeadAdjustment = 8;
constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;

// The names that say which family a font is: family (1), full name (4),
// PostScript name (6), typographic family (16), WWS family (21).
enum NameId : uint16_t {
    kFamily = 1,
    kFullName = 4,
    kPostScriptName = 6,
    kTypographicFamily = 16,
    kWwsFamily = 21,
};
// Platforms and the encodings whose text is written here.
constexpr uint16_t kUnicodePlatform = 0;
constexpr uint16_t kMacintoshPlatform = 1;
constexpr uint16_t kMacintoshRoman = 0;
constexpr uint16_t kWindowsPlatform = 3;
// Languages from this one on refer to the language-tag list of format 1.
constexpr uint16_t kFirstTaggedLanguage = 0x8000;

class Reader {
public:
    explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}

    bool has(qsizetype at, qsizetype size) const {
        return at >= 0 && size >= 0 && at <= bytes_.size() && size <= bytes_.size() - at;
    }
    uint16_t u16(qsizetype at) const { return static_cast<uint16_t>((byte(at) << 8) | byte(at + 1)); }
    uint32_t u32(qsizetype at) const { return (static_cast<uint32_t>(u16(at)) << 16) | u16(at + 2); }

private:
    uint32_t byte(qsizetype at) const { return static_cast<unsigned char>(bytes_[at]); }

    const QByteArray& bytes_;
};

void appendU16(QByteArray& out, uint32_t value) {
    out.append(static_cast<char>((value >> 8) & 0xFF));
    out.append(static_cast<char>(value & 0xFF));
}

void putU32(QByteArray& out, qsizetype at, uint32_t value) {
    for (int shift = 24, i = 0; shift >= 0; shift -= 8, ++i) {
        out[at + i] = static_cast<char>((value >> shift) & 0xFF);
    }
}

void padToWord(QByteArray& out) {
    while (out.size() % 4 != 0) {
        out.append('\0');
    }
}

// The sum of the big-endian words of `bytes` from `at`, `size` bytes long,
// the last word padded with zeros.
uint32_t checksum(const QByteArray& bytes, qsizetype at, qsizetype size) {
    const Reader reader(bytes);
    uint32_t sum = 0;
    qsizetype offset = 0;
    for (; offset + 4 <= size; offset += 4) {
        sum += reader.u32(at + offset);
    }
    if (offset < size) {
        std::array<unsigned char, 4> last{};
        for (qsizetype i = 0; offset + i < size; ++i) {
            last[static_cast<size_t>(i)] = static_cast<unsigned char>(bytes[at + offset + i]);
        }
        sum += (static_cast<uint32_t>(last[0]) << 24) | (static_cast<uint32_t>(last[1]) << 16) |
               (static_cast<uint32_t>(last[2]) << 8) | last[3];
    }
    return sum;
}

bool isFamilyName(uint16_t nameId) {
    return nameId == kFamily || nameId == kFullName || nameId == kPostScriptName ||
           nameId == kTypographicFamily || nameId == kWwsFamily;
}

// `text` as a name of `platform` and `encoding`; nothing where the encoding
// is one this does not write.
std::optional<QByteArray> encodedName(const QString& text, uint16_t platform, uint16_t encoding) {
    if (platform == kUnicodePlatform || platform == kWindowsPlatform) {
        QByteArray utf16;
        for (const QChar character : text) {
            appendU16(utf16, character.unicode());
        }
        return utf16;
    }
    if (platform == kMacintoshPlatform && encoding == kMacintoshRoman) {
        return text.toLatin1();  // ASCII, which Mac Roman shares
    }
    return std::nullopt;
}

struct NameRecord {
    uint16_t platform;
    uint16_t encoding;
    uint16_t language;
    uint16_t nameId;
    QByteArray text;
};

// The naming table at `at`, `size` bytes long, with the family renamed; a
// format 1 table loses its language-tagged names, which name the family in
// languages of their own, and becomes format 0.
std::optional<QByteArray> renamedNameTable(const QByteArray& font, qsizetype at, qsizetype size,
                                           const QString& family) {
    const Reader reader(font);
    if (size < kNameHeader) {
        return std::nullopt;
    }
    const uint16_t format = reader.u16(at);
    const qsizetype count = reader.u16(at + 2);
    const qsizetype storage = reader.u16(at + 4);
    if (format > 1 || kNameHeader + count * kNameRecord > size || storage > size) {
        return std::nullopt;
    }
    QString postScriptName = family;
    postScriptName.remove(QLatin1Char(' '));

    std::vector<NameRecord> records;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype record = at + kNameHeader + i * kNameRecord;
        const uint16_t platform = reader.u16(record);
        const uint16_t encoding = reader.u16(record + 2);
        const uint16_t language = reader.u16(record + 4);
        const uint16_t nameId = reader.u16(record + 6);
        const qsizetype length = reader.u16(record + 8);
        const qsizetype offset = reader.u16(record + 10);
        if (storage + offset + length > size) {
            return std::nullopt;
        }
        if (language >= kFirstTaggedLanguage) {
            continue;
        }
        if (!isFamilyName(nameId)) {
            records.push_back(
                {platform, encoding, language, nameId, font.mid(at + storage + offset, length)});
            continue;
        }
        // A family name in an encoding not written here would go on naming
        // the old family: it goes.
        if (const auto text =
                encodedName(nameId == kPostScriptName ? postScriptName : family, platform, encoding)) {
            records.push_back({platform, encoding, language, nameId, *text});
        }
    }

    QByteArray table;
    appendU16(table, 0);
    appendU16(table, static_cast<uint32_t>(records.size()));
    appendU16(table,
              static_cast<uint32_t>(kNameHeader + static_cast<qsizetype>(records.size()) * kNameRecord));
    QByteArray strings;
    for (const NameRecord& record : records) {
        appendU16(table, record.platform);
        appendU16(table, record.encoding);
        appendU16(table, record.language);
        appendU16(table, record.nameId);
        appendU16(table, static_cast<uint32_t>(record.text.size()));
        appendU16(table, static_cast<uint32_t>(strings.size()));
        strings += record.text;
        if (strings.size() > 0xFFFF) {
            return std::nullopt;
        }
    }
    return table + strings;
}

bool isPrintableAscii(const QString& text) {
    for (const QChar character : text) {
        if (character.unicode() < 0x20 || character.unicode() > 0x7E) {
            return false;
        }
    }
    return !text.isEmpty();
}

}  // namespace

std::optional<QByteArray> withFamilyName(const QByteArray& font, const QString& family) {
    const Reader reader(font);
    if (!isPrintableAscii(family) || !reader.has(0, kDirectoryHeader)) {
        return std::nullopt;
    }
    const uint32_t version = reader.u32(0);
    if (version != kTrueType && version != kOpenTypeCff && version != kAppleTrueType) {
        return std::nullopt;
    }
    const qsizetype tables = reader.u16(4);
    if (!reader.has(kDirectoryHeader, tables * kTableRecord)) {
        return std::nullopt;
    }
    qsizetype nameRecord = -1;
    qsizetype headRecord = -1;
    for (qsizetype i = 0; i < tables; ++i) {
        const qsizetype record = kDirectoryHeader + i * kTableRecord;
        if (!reader.has(reader.u32(record + 8), reader.u32(record + 12))) {
            return std::nullopt;
        }
        if (reader.u32(record) == kNameTag) {
            nameRecord = record;
        } else if (reader.u32(record) == kHeadTag) {
            headRecord = record;
        }
    }
    if (nameRecord < 0) {
        return std::nullopt;
    }
    const auto name = renamedNameTable(font, reader.u32(nameRecord + 8), reader.u32(nameRecord + 12), family);
    if (!name) {
        return std::nullopt;
    }

    // The new naming table goes at the end, and the directory points there;
    // the old one stays where it was, read by nobody.
    QByteArray renamed = font;
    padToWord(renamed);
    const qsizetype nameAt = renamed.size();
    renamed += *name;
    padToWord(renamed);
    putU32(renamed, nameRecord + 4, checksum(renamed, nameAt, name->size()));
    putU32(renamed, nameRecord + 8, static_cast<uint32_t>(nameAt));
    putU32(renamed, nameRecord + 12, static_cast<uint32_t>(name->size()));
    if (headRecord >= 0 && reader.u32(headRecord + 12) >= kHeadAdjustment + 4) {
        const qsizetype adjustment = reader.u32(headRecord + 8) + kHeadAdjustment;
        putU32(renamed, adjustment, 0);
        putU32(renamed, adjustment, kChecksumMagic - checksum(renamed, 0, renamed.size()));
    }
    return renamed;
}

}  // namespace orvanta::app
