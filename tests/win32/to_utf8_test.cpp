/*
 * Checks ToUtf8 with a table of wide strings, covering multi-byte forms, broken surrogate pairs
 * and the kMaxConvertedUnits cut, and separately with a null pointer.
 */
#include <gtest/gtest.h>

#include <string>

#include "command_line.h"

namespace orvanta::host {
namespace {

struct ToUtf8Case {
    const char* what;
    std::wstring input;
    std::string expected;
};

TEST(ToUtf8, ConvertsOrGivesEmpty) {
    const std::wstring atLimit(kMaxConvertedUnits, L'a');
    // One unit short of the limit, so the pair appended next has its high half as the last unit
    // inside the limit and its low half as the first one beyond it.
    std::wstring pairAcrossLimit(kMaxConvertedUnits - 1, L'a');
    pairAcrossLimit += L"\xD83D\xDE00";

    const ToUtf8Case cases[] = {
        {"empty", L"", ""},
        {"ascii", L"orvanta", "orvanta"},
        {"two- and three-byte forms", L"Gr\u00FC\u00DFe \u65E5\u672C",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE6\x97\xA5\xE6\x9C\xAC"},
        {"surrogate pair", L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"unpaired high surrogate",
         L"a\xD800"
         L"b",
         ""},
        {"unpaired low surrogate", L"a\xDC00", ""},
        {"reversed pair", L"\xDE00\xD83D", ""},
        {"exactly the limit", atLimit, std::string(kMaxConvertedUnits, 'a')},
        {"beyond the limit is cut", atLimit + L"bbbb", std::string(kMaxConvertedUnits, 'a')},
        // The cut falls between the halves of a pair; what is left is unpaired.
        {"pair split by the limit", pairAcrossLimit, ""},
    };
    for (const ToUtf8Case& row : cases) {
        SCOPED_TRACE(row.what);
        // The input goes in as a bare pointer, so its length is known only from the terminating
        // null.
        EXPECT_EQ(ToUtf8(row.input.c_str()), row.expected);
    }
}

TEST(ToUtf8, NullGivesEmpty) {
    EXPECT_EQ(ToUtf8(nullptr), "");
}

}  // namespace
}  // namespace orvanta::host
