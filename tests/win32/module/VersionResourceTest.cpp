// The DLL's version resource: 1.0.0.1 as numbers and as "1, 0, 0, 1", US English with the
// Windows-1252 code page, file type DLL, strings naming the product.
#include <gtest/gtest.h>

#include <vector>

#include "ModuleTestSupport.h"

namespace {

// SetUp reads the whole version block from the DLL's file into data_, and Query then looks values
// up inside it. A failed read is fatal, so no test body runs on an empty block.
class VersionResource : public ::testing::Test {
protected:
    void SetUp() override {
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeW(PluginPath().c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version resource, error " << GetLastError();
        data_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(PluginPath().c_str(), 0, size, data_.data()));
    }

    // The value at a path of the resource, or null.
    void* Query(const wchar_t* path, UINT* length = nullptr) {
        void* value = nullptr;
        UINT size = 0;
        // The pointer handed back leads into data_ and is not a copy. The size counts bytes for
        // the root and Translation, but characters for the entries under StringFileInfo.
        if (!VerQueryValueW(data_.data(), path, &value, &size)) return nullptr;
        if (length) *length = size;
        return value;
    }

    // Must not be resized after SetUp, since pointers from Query would then dangle.
    std::vector<BYTE> data_;
};

TEST_F(VersionResource, FixedPartIs1001AndADll) {
    UINT length = 0;
    auto* fixed = static_cast<VS_FIXEDFILEINFO*>(Query(L"\\", &length));
    ASSERT_NE(fixed, nullptr);
    // The length is checked before any field is read, so a short block cannot be taken for the
    // full structure.
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each half packs two 16-bit numbers, the higher one first: 0x00010000 is 1 and 0, 0x00000001
    // is 0 and 1, together 1.0.0.1.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

TEST_F(VersionResource, UsEnglishWithCodePage1252) {
    UINT length = 0;
    auto* translation = static_cast<WORD*>(Query(L"\\VarFileInfo\\Translation", &length));
    ASSERT_NE(translation, nullptr);
    // A translation is two 16-bit words, language then code page, so one takes 4 bytes and a
    // second would make it 8.
    ASSERT_EQ(length, 4u) << "one translation";
    EXPECT_EQ(translation[0], 0x0409) << "language";
    EXPECT_EQ(translation[1], 1252) << "code page";
}

TEST_F(VersionResource, StringsNameTheProductAndVersion) {
    struct {
        const wchar_t* name;
        const wchar_t* expected;
    } strings[] = {
        {L"FileVersion", L"1, 0, 0, 1"},
        {L"ProductVersion", L"1, 0, 0, 1"},
        {L"ProductName", L"VemraKalidor"},
        {L"OriginalFilename", L"VemraKalidor.dll"},
    };
    for (const auto& s : strings) {
        // The table's name is the translation pair in hex: 0409 is the language and 04E4 is 1252,
        // the same values the Translation test expects.
        std::wstring path = std::wstring(L"\\StringFileInfo\\040904E4\\") + s.name;
        auto* value = static_cast<const wchar_t*>(Query(path.c_str()));
        ASSERT_NE(value, nullptr) << Utf8(s.name) << " is missing";
        EXPECT_EQ(std::wstring(value), s.expected) << Utf8(s.name) << ": got \"" << Utf8(value)
                                                   << "\", expected \"" << Utf8(s.expected) << "\"";
    }
    auto* description =
        static_cast<const wchar_t*>(Query(L"\\StringFileInfo\\040904E4\\FileDescription"));
    ASSERT_NE(description, nullptr);
    // Only the product name has to occur somewhere in the description; the rest of its wording is
    // free.
    EXPECT_NE(std::wstring(description).find(L"VemraKalidor"), std::wstring::npos)
        << "got \"" << Utf8(description) << "\"";
}

}  // namespace
