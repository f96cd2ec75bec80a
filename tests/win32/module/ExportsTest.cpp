// The four exports: by name at ordinals 1 to 4, each returning exactly what the framework
// returns; and the class objects the framework hands out through DllGetClassObject.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "LoadedPlugin.h"

namespace {

class Exports : public LoadedPlugin {};

TEST_F(Exports, NamesSitAtOrdinalsOneToFour) {
    const char* const names[] = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                 "DllUnregisterServer"};
    for (WORD ordinal = 1; ordinal <= 4; ++ordinal) {
        FARPROC byName = GetProcAddress(Module(), names[ordinal - 1]);
        FARPROC byOrdinal = GetProcAddress(Module(), MAKEINTRESOURCEA(ordinal));
        ASSERT_NE(byName, nullptr) << names[ordinal - 1] << " is not exported by name";
        EXPECT_EQ(byOrdinal, byName)
            << "ordinal " << ordinal << ": got another function, expected " << names[ordinal - 1];
    }
    EXPECT_EQ(GetProcAddress(Module(), MAKEINTRESOURCEA(5)), nullptr) << "ordinal 5 exists";
}

// The DLL is self-contained: besides the framework it imports only system DLLs, no compiler
// runtime.
TEST_F(Exports, ImportsOnlySystemDllsAndTheFramework) {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    const std::vector<std::string> dlls = ImportedDlls(Module());
    bool framework = false;
    for (const std::string& name : dlls) {
        if (lstrcmpiA(name.c_str(), "CWDXPX1.dll") == 0) {
            framework = true;
            continue;
        }
        const std::wstring path =
            std::wstring(system) + L"\\" + std::wstring(name.begin(), name.end());
        EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES)
            << name << " is imported but is not a system DLL";
    }
    EXPECT_TRUE(framework) << "CWDXPX1.dll is not imported";
    EXPECT_GT(dlls.size(), 1u);
}

// The framework's six operations, as a Windows C++ library exports them: the Microsoft C++
// decoration of static __stdcall members, with the factories declared as structs. On x64 there
// is one calling convention (A for __stdcall's G) and the pointers are 64-bit (PEA, AEB).
const char* const kFrameworkOperations[] = {
#ifdef _WIN64
    "?GetClassObject@CActiveMovieManager@@SAJAEBU_GUID@@0PEAPEAX@Z",
    "?CanUnloadNow@CActiveMovieManager@@SAJXZ",
    "?RegisterServer@CActiveMovieManager@@SAJPEAUHINSTANCE__@@@Z",
    "?UnregisterServer@CActiveMovieManager@@SAJXZ",
    "?AddFactory@CActiveMovieManager@@SAJPEAUIInPlaceFactory@@@Z",
    "?AddFactory@CActiveMovieManager@@SAJPEAUIPropPageFactory@@@Z",
#else
    "?GetClassObject@CActiveMovieManager@@SGJABU_GUID@@0PAPAX@Z",
    "?CanUnloadNow@CActiveMovieManager@@SGJXZ",
    "?RegisterServer@CActiveMovieManager@@SGJPAUHINSTANCE__@@@Z",
    "?UnregisterServer@CActiveMovieManager@@SGJXZ",
    "?AddFactory@CActiveMovieManager@@SGJPAUIInPlaceFactory@@@Z",
    "?AddFactory@CActiveMovieManager@@SGJPAUIPropPageFactory@@@Z",
#endif
};

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

std::string Listed(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) list += "\n  " + name;
    return list;
}

// Against the host's framework the DLL loads only if it asks for exactly the names exported.
TEST_F(Exports, ImportsTheSixOperationsByTheFrameworksDecoratedNames) {
    const std::vector<std::string> imported = Sorted(ImportedNames(Module(), "CWDXPX1.dll"));
    const std::vector<std::string> expected =
        Sorted({std::begin(kFrameworkOperations), std::end(kFrameworkOperations)});
    EXPECT_EQ(imported, expected) << "imported from CWDXPX1.dll:" << Listed(imported)
                                  << "\nexpected:" << Listed(expected);
}

// The stand-in framework exports the six under those names and under no other.
TEST_F(Exports, TheStandInFrameworkExportsTheSameNames) {
    HMODULE framework = GetModuleHandleW(L"CWDXPX1.dll");
    ASSERT_NE(framework, nullptr);
    for (const char* name : kFrameworkOperations)
        EXPECT_NE(GetProcAddress(framework, name), nullptr) << name << " is not exported";
    std::vector<std::string> operations;
    for (const std::string& name : ExportedNames(framework))
        if (name.find("CActiveMovieManager") != std::string::npos) operations.push_back(name);
    EXPECT_EQ(operations.size(), std::size(kFrameworkOperations))
        << "exported:" << Listed(operations);
}

struct ForcedCase {
    const char* what;
    LONG operation;
    WORD ordinal;
    HRESULT forced;
};

// Values the framework would never return on its own, so only a faithful export passes them.
const ForcedCase kForcedCases[] = {
    {"DllCanUnloadNow S_OK", VEMRA_OP_CAN_UNLOAD_NOW, 1, S_OK},
    {"DllCanUnloadNow odd", VEMRA_OP_CAN_UNLOAD_NOW, 1, 0x12345678},
    {"DllGetClassObject failure", VEMRA_OP_GET_CLASS_OBJECT, 2, static_cast<HRESULT>(0x80041234)},
    {"DllGetClassObject positive", VEMRA_OP_GET_CLASS_OBJECT, 2, 7},
    {"DllRegisterServer failure", VEMRA_OP_REGISTER_SERVER, 3, static_cast<HRESULT>(0x80040201)},
    {"DllRegisterServer positive", VEMRA_OP_REGISTER_SERVER, 3, 0x7FFFFFFF},
    {"DllUnregisterServer failure", VEMRA_OP_UNREGISTER_SERVER, 4,
     static_cast<HRESULT>(0x80000001)},
    {"DllUnregisterServer S_FALSE", VEMRA_OP_UNREGISTER_SERVER, 4, S_FALSE},
};

TEST_F(Exports, ReturnExactlyWhatTheFrameworkReturns) {
    for (const ForcedCase& c : kForcedCases) {
        SCOPED_TRACE(c.what);
        LONG callsBefore = VemraFrameworkCallCount(c.operation);
        ASSERT_TRUE(VemraFrameworkForceNextResult(c.operation, c.forced));
        HRESULT got;
        if (c.ordinal == 2) {
            void* out = reinterpret_cast<void*>(1);
            got = ExportAt<DllGetClassObjectFn>(Module(), 2)(kClsidDistortionEffect,
                                                             IID_IClassFactory, &out);
        } else {
            got = ExportAt<DllCanUnloadNowFn>(Module(), c.ordinal)();
        }
        EXPECT_EQ(got, c.forced) << "got 0x" << std::hex << got << ", expected 0x" << c.forced;
        EXPECT_EQ(VemraFrameworkCallCount(c.operation), callsBefore + 1)
            << "the framework was called once";
    }
}

TEST_F(Exports, PassTheirArgumentsThrough) {
    EXPECT_EQ(ExportAt<DllCanUnloadNowFn>(Module(), 1)(), S_FALSE);

    // The module's own instance handle goes to RegisterServer (forced, so nothing is written).
    VemraFrameworkForceNextResult(VEMRA_OP_REGISTER_SERVER, S_OK);
    ExportAt<DllRegisterServerFn>(Module(), 3)();
    EXPECT_EQ(VemraFrameworkLastRegisteredModule(), Module());

    // The class and interface asked for are the ones answered.
    auto getClassObject = ExportAt<DllGetClassObjectFn>(Module(), 2);
    ComRef<IClassFactory> factory;
    EXPECT_EQ(getClassObject(kClsidDistortionEffect, IID_IClassFactory, factory.OutVoid()), S_OK);
    EXPECT_TRUE(factory);
    ComRef<IUnknown> unknown;
    EXPECT_EQ(getClassObject(kClsidDistortionPage, IID_IUnknown, unknown.OutVoid()), S_OK);
    EXPECT_TRUE(unknown);
}

// What a host meets through DllGetClassObject.
TEST_F(Exports, ClassObjectsAnswerAsCom) {
    auto getClassObject = ExportAt<DllGetClassObjectFn>(Module(), 2);
    const GUID unknownClass = {
        0x37AF42FF, 0x97BE, 0x11D4, {0xA7, 0x50, 0x00, 0x80, 0xAD, 0x8B, 0xD1, 0xC4}};

    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(unknownClass, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(kClsidDistortionEffect, IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(getClassObject(kClsidDistortionEffect, IID_IClassFactory, nullptr), E_POINTER);

    ComRef<IClassFactory> factory = Plugin().Factory(kClsidDistortionEffect);
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);

    // Aggregation is refused.
    ComRef<IUnknown> outer = Plugin().Create<IUnknown>(kClsidDistortionEffect, IID_IUnknown);
    ASSERT_TRUE(outer);
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(outer.get(), IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);

    // An interface the effect does not have: refused, the object destroyed again.
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    // The object created comes with the caller's one reference.
    ComRef<IUnknown> effect;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, effect.OutVoid()), S_OK);
    EXPECT_EQ(effect->AddRef(), 2u);
    EXPECT_EQ(effect->Release(), 1u);
}

}  // namespace
