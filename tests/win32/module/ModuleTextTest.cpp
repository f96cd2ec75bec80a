// The factories' text loading: at most 127 characters and a terminator within the 128-character
// field, from the ANSI code page into UTF-16, the empty text for a missing entry. Loaded from
// this program's own string table, which has entries of the lengths that matter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ModuleText.h"
#include "ModuleTextStrings.h"
#include "ModuleTestSupport.h"

namespace {

std::string Letters(char first, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += static_cast<char>(first + i % 26);
    return text;
}

struct TextCase {
    const char* what;
    UINT entry;
    std::string expected;  // as ASCII: what both loaders hand out
};

const TextCase kTextCases[] = {
    {"short", IDS_TEXT_SHORT, "Settings"},
    {"127 characters whole", IDS_TEXT_127, Letters('A', 127)},
    {"128 cut to 127", IDS_TEXT_128, Letters('A', 127)},
    {"200 cut to 127", IDS_TEXT_200, Letters('a', 127)},
    {"missing entry", IDS_TEXT_ABSENT, ""},
};

constexpr WCHAR kUntouchedWide = 0xCCCC;
constexpr char kUntouchedAnsi = '\x5A';

TEST(ModuleText, WideTextCutAndTerminatedWithinItsField) {
    HINSTANCE self = GetModuleHandleW(nullptr);
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.what);
        // The 128-character field, and two more that must stay untouched.
        WCHAR field[130];
        for (WCHAR& ch : field) ch = kUntouchedWide;
        WCHAR* got = LoadWideText(self, field, 128 * sizeof(WCHAR), c.entry);
        EXPECT_EQ(got, field);
        std::wstring expected(c.expected.begin(), c.expected.end());
        EXPECT_EQ(std::wstring(field), expected)
            << "got \"" << Utf8(field) << "\", expected \"" << c.expected << "\"";
        EXPECT_EQ(field[128], kUntouchedWide);
        EXPECT_EQ(field[129], kUntouchedWide);
    }
}

TEST(ModuleText, AnsiTextCutAndTerminatedWithinItsField) {
    HINSTANCE self = GetModuleHandleW(nullptr);
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.what);
        char field[130];
        std::memset(field, kUntouchedAnsi, sizeof field);
        char* got = LoadAnsiText(self, field, 128, c.entry);
        EXPECT_EQ(got, field);
        EXPECT_EQ(std::string(field), c.expected);
        EXPECT_EQ(field[128], kUntouchedAnsi);
        EXPECT_EQ(field[129], kUntouchedAnsi);
    }
}

// Windows-1252 letters and the euro sign arrive as their UTF-16 code points. (The prefix's ANSI
// code page is 1252, as on a US English system.)
TEST(ModuleText, AnsiCodePageConvertedToUtf16) {
    ASSERT_EQ(GetACP(), 1252u) << "this case expects the US English ANSI code page";
    WCHAR field[128];
    LoadWideText(GetModuleHandleW(nullptr), field, sizeof field, IDS_TEXT_ANSI);
    EXPECT_EQ(std::wstring(field), std::wstring(L"Gr\u00FC\u00DFe \u20AC"))
        << "got \"" << Utf8(field) << "\"";
}

// A field too small for the text gets the empty text, never an unterminated part.
TEST(ModuleText, TooSmallAWideFieldGetsTheEmptyText) {
    WCHAR field[8];
    for (WCHAR& ch : field) ch = kUntouchedWide;
    LoadWideText(GetModuleHandleW(nullptr), field, 4 * sizeof(WCHAR), IDS_TEXT_SHORT);
    EXPECT_EQ(field[0], L'\0');
    EXPECT_EQ(field[4], kUntouchedWide);
}

}  // namespace
