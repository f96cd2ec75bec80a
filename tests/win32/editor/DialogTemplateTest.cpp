// Template 129 as the DLL carries it, read field by field from the extended template's bytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "EditorTestSupport.h"

namespace vemra::test {
namespace {

// A reader over the template's words, as the dialog manager walks them.
class TemplateReader {
public:
    TemplateReader(const BYTE* data, size_t size) : data_(data), size_(size) {}
    // Take asks this before it copies and Name before it peeks, so neither reads past the end: at
    // offset 66 of 68 bytes, n = 2 fits and n = 4 does not.
    bool Fits(size_t n) const { return at_ + n <= size_; }
    uint16_t Word() { return Take<uint16_t>(); }
    uint32_t Dword() { return Take<uint32_t>(); }
    int16_t Short() { return Take<int16_t>(); }
    uint8_t Byte() { return Take<uint8_t>(); }
    // A name: a UTF-16 string, or 0xFFFF and an ordinal (shown as "#n").
    std::string Name() {
        // The mark is only peeked at, so the first character of an ordinary string is still there
        // for the loop below. After the mark, the next word is the ordinal: 0xFFFF 0x0082 reads as
        // "#130".
        if (Fits(2) && Peek() == 0xFFFF) {
            Word();
            return "#" + std::to_string(Word());
        }
        std::string text;
        // The terminating zero is consumed too, so an empty name moves the reader on by 2 bytes.
        while (Fits(2)) {
            const uint16_t c = Word();
            if (c == 0) return text;
            // Anything outside ASCII turns into '?', which no expected text contains, so it shows
            // up as a mismatch.
            text += c < 0x80 ? static_cast<char>(c) : '?';
        }
        // The data ran out before a terminating zero: the text so far is returned, but the reader
        // counts as failed.
        failed_ = true;
        return text;
    }
    // Rounds up to the next multiple of 4, counted from the start of the template; an aligned
    // offset stays put. The header read below ends at 66, and (66 + 3) & ~3 = 68 is where the
    // first control begins.
    void AlignDword() { at_ = (at_ + 3) & ~size_t(3); }
    size_t Offset() const { return at_; }
    bool Failed() const { return failed_; }

private:
    // Does not move the reader and does not check the size: the caller must have seen Fits(2)
    // first.
    uint16_t Peek() const {
        uint16_t v;
        std::memcpy(&v, data_ + at_, 2);
        return v;
    }
    template <class T>
    T Take() {
        // A read that does not fit gives 0 and leaves the position alone, so the caller can go on
        // and ask Failed() later.
        T v{};
        if (!Fits(sizeof v)) {
            failed_ = true;
            return v;
        }
        std::memcpy(&v, data_ + at_, sizeof v);
        at_ += sizeof v;
        return v;
    }
    const BYTE* data_;
    size_t size_;
    size_t at_ = 0;
    // Once set it stays set, so one check after a run of reads covers all of them.
    bool failed_ = false;
};

// One expected control. The fields are grouped for reading the table; in the template the two
// style words come before the position and the id after it.
struct Control {
    uint32_t id;
    const char* cls;
    const char* text;
    int16_t x, y, cx, cy;
    uint32_t style, exStyle;
};

// kLine and kBand have the same value under two names. kStaticEdge belongs in the exStyle column,
// the others in style.
constexpr uint32_t kHorizontal = 0x50010018, kVertical = 0x5001001A, kLeft = 0x50020000,
                   kRight = 0x50020002, kCentred = 0x50020001, kLine = 0x50020201,
                   kBand = 0x50020201, kStaticEdge = 0x00020000;
// An extended template stores ids in 32 bits, so the id -1 appears as eight F digits, not four.
constexpr uint32_t kNoId = 0xFFFFFFFF;
const char kTrackbar[] = "msctls_trackbar32";
const char kStatic[] = "STATIC";

// Rows stand in the template's own order, since the test compares by index: swapping two rows
// fails even when the set of controls is the same.
const Control kExpected[31] = {
    {1000, kTrackbar, "Slider1", 5, 15, 185, 15, kHorizontal, 0},
    {1001, kTrackbar, "Slider2", 5, 50, 185, 15, kHorizontal, 0},
    {1002, kTrackbar, "Slider3", 11, 90, 15, 85, kVertical, 0},
    {1003, kTrackbar, "Slider3", 41, 90, 15, 85, kVertical, 0},
    {1004, kTrackbar, "Slider3", 75, 90, 15, 85, kVertical, 0},
    {1005, kTrackbar, "Slider3", 105, 90, 15, 85, kVertical, 0},
    {1006, kTrackbar, "Slider3", 141, 90, 15, 85, kVertical, 0},
    {1007, kTrackbar, "Slider3", 171, 90, 15, 85, kVertical, 0},
    {1008, kTrackbar, "Slider2", 5, 215, 190, 15, kHorizontal, 0},
    {kNoId, kStatic, "Frequency", 11, 5, 34, 8, kLeft, 0},
    {kNoId, kStatic, "Q/Width", 11, 40, 28, 8, kLeft, 0},
    {kNoId, kStatic, "LOW", 15, 185, 28, 10, kBand, kStaticEdge},
    {kNoId, kStatic, "Gain", 11, 175, 16, 8, kLeft, 0},
    {kNoId, kStatic, "Gain", 75, 175, 16, 8, kLeft, 0},
    {kNoId, kStatic, "Gain", 141, 175, 16, 8, kLeft, 0},
    {kNoId, kStatic, "Dist", 41, 175, 13, 8, kLeft, 0},
    {kNoId, kStatic, "Dist", 105, 175, 13, 8, kLeft, 0},
    {kNoId, kStatic, "Dist", 171, 175, 13, 8, kLeft, 0},
    {kNoId, kStatic, "Out Gain", 11, 205, 29, 8, kLeft, 0},
    {1009, kStatic, "Static", 151, 5, 34, 8, kRight, 0},
    {1010, kStatic, "Static", 151, 40, 34, 8, kRight, 0},
    {1011, kStatic, "Static", 5, 80, 29, 8, kCentred, 0},
    {1012, kStatic, "Static", 35, 80, 29, 8, kCentred, 0},
    {1013, kStatic, "Static", 65, 80, 29, 8, kCentred, 0},
    {1014, kStatic, "Static", 101, 80, 25, 8, kCentred, 0},
    {1015, kStatic, "Static", 135, 80, 25, 8, kCentred, 0},
    {1016, kStatic, "Static", 165, 80, 25, 8, kCentred, 0},
    {1017, kStatic, "Static", 151, 205, 34, 8, kRight, 0},
    {kNoId, kStatic, "Check for updates at https://vemrakalidor.example.org", 5, 260, 200, 8, kLine,
     0},
    {kNoId, kStatic, "MID", 81, 185, 28, 10, kBand, kStaticEdge},
    {kNoId, kStatic, "HIGH", 151, 185, 28, 10, kBand, kStaticEdge},
};

TEST(DialogTemplate, AsTheDllCarriesIt) {
    ASSERT_TRUE(Plugin().Loaded()) << Plugin().Describe();
    HMODULE module = Plugin().Module();
    // Dialog and type are both given by number. The A form of the macro matches FindResourceA
    // whether or not UNICODE is defined, which RT_DIALOG itself would follow.
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(129), MAKEINTRESOURCEA(5) /* RT_DIALOG */);
    ASSERT_NE(nullptr, found) << "no dialog 129 in the DLL";
    // The bytes belong to the loaded module: nothing is freed here, and they stay readable because
    // Plugin() keeps the DLL loaded.
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    ASSERT_NE(nullptr, data);
    TemplateReader t(data, SizeofResource(module, found));

    // Each read moves the reader on, so these lines must keep the template's order, and dropping
    // one shifts every field after it.
    EXPECT_EQ(1, t.Word()) << "version";
    EXPECT_EQ(0xFFFF, t.Word()) << "signature: an extended template";
    EXPECT_EQ(0u, t.Dword()) << "help id";
    EXPECT_EQ(0u, t.Dword()) << "extended style";
    EXPECT_EQ(0x40000040u, t.Dword()) << "style: WS_CHILD | DS_SETFONT";
    const uint16_t count = t.Word();
    // Stops the test on a mismatch, because count bounds the loop that indexes the 31 rows of
    // kExpected.
    ASSERT_EQ(31, count) << "controls";
    EXPECT_EQ(0, t.Short()) << "x";
    EXPECT_EQ(0, t.Short()) << "y";
    EXPECT_EQ(205, t.Short()) << "width";
    EXPECT_EQ(276, t.Short()) << "height";
    EXPECT_EQ("", t.Name()) << "menu";
    EXPECT_EQ("", t.Name()) << "window class";
    EXPECT_EQ("", t.Name()) << "title";
    // The font fields, from here to the typeface, are present only because the style above
    // includes DS_SETFONT.
    EXPECT_EQ(8, t.Word()) << "point size";
    EXPECT_EQ(0, t.Word()) << "weight";
    EXPECT_EQ(0, t.Byte()) << "italic";
    EXPECT_EQ(1, t.Byte()) << "character set";
    EXPECT_EQ("MS Sans Serif", t.Name()) << "typeface";

    for (int i = 0; i < count; ++i) {
        const Control& e = kExpected[i];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " (\"" + e.text + "\")");
        // Each control starts on a 4-byte boundary, while the names before it can end on any even
        // offset. Without this step the next help id would be read 2 bytes early.
        t.AlignDword();
        EXPECT_EQ(0u, t.Dword()) << "help id";
        EXPECT_EQ(e.exStyle, t.Dword()) << "extended style";
        EXPECT_EQ(e.style, t.Dword()) << "style";
        EXPECT_EQ(e.x, t.Short()) << "x";
        EXPECT_EQ(e.y, t.Short()) << "y";
        EXPECT_EQ(e.cx, t.Short()) << "width";
        EXPECT_EQ(e.cy, t.Short()) << "height";
        EXPECT_EQ(e.id, t.Dword()) << "id";
        EXPECT_EQ(e.cls, t.Name()) << "class";
        EXPECT_EQ(e.text, t.Name()) << "text";
        // Zero means no creation data follows. A control that had some would need that many bytes
        // skipped before the next one.
        EXPECT_EQ(0, t.Word()) << "creation data";
        // Ends the loop at the first control that runs out of data; it also catches a short read
        // in the header, as the flag is never cleared.
        ASSERT_FALSE(t.Failed()) << "the template ends inside a control";
    }
}

}  // namespace
}  // namespace vemra::test
