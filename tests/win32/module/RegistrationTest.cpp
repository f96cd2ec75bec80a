// Registration through the framework: the standard keys of an in-process server and the
// effect's ProgID, their removal, and regsvr32 on the DLL. Each case sets up the registry state
// it needs and leaves the classes unregistered.
#include <gtest/gtest.h>

#include <vector>

#include "LoadedPlugin.h"

namespace {

// These paths have no leading backslash because they are relative to HKEY_CLASSES_ROOT, the root
// under which the second test opens the ProgID's key directly.
const std::wstring kEffectKey = L"CLSID\\" + GuidText(kClsidDistortionEffect);
const std::wstring kPageKey = L"CLSID\\" + GuidText(kClsidDistortionPage);
const std::wstring kProgId = L"VemraKalidor.Effect";

// SetUp and TearDown both unregister, so a case starts without the keys even if an earlier run was
// cut short, and a failed ASSERT in a body still leads to the cleanup.
class Registration : public LoadedPlugin {
protected:
    void SetUp() override {
        LoadedPlugin::SetUp();
        // A fatal failure here skips the test body. S_OK is expected even when there was nothing
        // to remove.
        ASSERT_EQ(Unregister(), S_OK);
    }
    void TearDown() override { Unregister(); }

    // Both helpers pick the export by number, 3 to register and 4 to unregister, and share one
    // function type because neither takes arguments and both return an HRESULT.
    static HRESULT Register() { return ExportAt<DllRegisterServerFn>(Module(), 3)(); }
    static HRESULT Unregister() { return ExportAt<DllRegisterServerFn>(Module(), 4)(); }

    static std::wstring ModulePath() {
        wchar_t path[MAX_PATH];
        DWORD length = GetModuleFileNameW(Module(), path, MAX_PATH);
        return std::wstring(path, length);
    }

    struct Value {
        std::wstring key;
        const wchar_t* name;  // null: the default value
        std::wstring expected;
    };

    // Everything RegisterServer writes.
    static std::vector<Value> Written() {
        // The effect and its ProgID point at each other, through ProgID under the class and CLSID
        // under the name. The page has only its class key and server entries.
        return {
            {kEffectKey, nullptr, L"VemraKalidor"},
            {kEffectKey + L"\\InprocServer32", nullptr, ModulePath()},
            {kEffectKey + L"\\InprocServer32", L"ThreadingModel", L"Both"},
            {kEffectKey + L"\\ProgID", nullptr, kProgId},
            {kProgId, nullptr, L"VemraKalidor"},
            {kProgId + L"\\CLSID", nullptr, GuidText(kClsidDistortionEffect)},
            {kPageKey, nullptr, L"Settings"},
            {kPageKey + L"\\InprocServer32", nullptr, ModulePath()},
            {kPageKey + L"\\InprocServer32", L"ThreadingModel", L"Both"},
        };
    }

    static void ExpectRegistered() {
        for (const Value& v : Written()) {
            bool present = false;
            // The flag keeps a missing value apart from one that exists but is empty; the text
            // alone could not tell them apart.
            std::wstring got = ClassesText(v.key, v.name, &present);
            EXPECT_TRUE(present) << Utf8(v.key.c_str()) << " "
                                 << Utf8(v.name ? v.name : L"(default)") << " is missing";
            EXPECT_EQ(got, v.expected) << Utf8(v.key.c_str()) << ": got \"" << Utf8(got.c_str())
                                       << "\", expected \"" << Utf8(v.expected.c_str()) << "\"";
        }
        EXPECT_FALSE(ClassesKeyExists(kPageKey + L"\\ProgID")) << "the page has no ProgID";
    }

    static void ExpectUnregistered() {
        // Checking the three top keys is enough: a registry subkey such as InprocServer32 cannot
        // outlive its parent.
        for (const std::wstring& key : {kEffectKey, kPageKey, kProgId})
            EXPECT_FALSE(ClassesKeyExists(key)) << Utf8(key.c_str()) << " is still there";
    }
};

TEST_F(Registration, RegisterServerWritesTheStandardKeysAndUnregisterRemovesThem) {
    ExpectUnregistered();
    ASSERT_EQ(Register(), S_OK);
    ExpectRegistered();
    CLSID fromProgId = {};
    // This lookup goes through COM itself, so it shows that the written keys work for a client and
    // not just that they read back.
    EXPECT_EQ(CLSIDFromProgID(kProgId.c_str(), &fromProgId), S_OK);
    EXPECT_TRUE(IsEqualGUID(fromProgId, kClsidDistortionEffect));

    // Registering again changes nothing.
    ASSERT_EQ(Register(), S_OK);
    ExpectRegistered();

    ASSERT_EQ(Unregister(), S_OK);
    ExpectUnregistered();
    EXPECT_EQ(Unregister(), S_OK) << "removing what is already gone";
}

// A ProgID that another server has taken over since is that server's; only our class goes.
TEST_F(Registration, UnregisterLeavesAProgIdThatNamesAnotherClass) {
    ASSERT_EQ(Register(), S_OK);
    const GUID other = {0x0BADF00D, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    HKEY key;
    // Register has already made this key, so the call opens it, and KEY_SET_VALUE is enough to
    // overwrite its default value.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (kProgId + L"\\CLSID").c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::wstring otherText = GuidText(other);
    // The size is in bytes and includes the terminator: a braced GUID of 38 characters gives (38 +
    // 1) * 2 = 78.
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(otherText.c_str()),
                   static_cast<DWORD>((otherText.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);

    ASSERT_EQ(Unregister(), S_OK);
    EXPECT_FALSE(ClassesKeyExists(kEffectKey));
    EXPECT_EQ(ClassesText(kProgId + L"\\CLSID"), otherText);
    // Unregister leaves this key alone, in TearDown too, so the test must delete it or the next
    // ExpectUnregistered would find it.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kProgId.c_str());
}

TEST_F(Registration, Regsvr32RegistersAndUnregistersTheDll) {
    // The quotes keep a path with spaces together as one argument.
    const std::wstring quoted = L"\"" + PluginPath() + L"\"";
    ASSERT_EQ(RunSystemProgram(L"regsvr32.exe", L"/s " + quoted), 0);
    ExpectRegistered();
    ASSERT_EQ(RunSystemProgram(L"regsvr32.exe", L"/s /u " + quoted), 0);
    ExpectUnregistered();
}

}  // namespace
