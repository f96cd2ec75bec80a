// Automation through IDistortionParams' IDispatch, first with the type library not
// registered, then registered from beside the DLL, all in one process: the description is
// cached once per module, so the order of the two suites matters and is the order below.
// The registry is shared with other test programs (RESOURCE_LOCK vemra_registry); each test
// sets up the registration it needs.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "SlotCall.h"
#include "Win32TestSupport.h"

namespace vemra::test {
namespace {

// Passed as Invoke's reserved riid, which must be IID_NULL. Both suites expect
// DISP_E_UNKNOWNINTERFACE for it, with and without a description.
const IID kSomeOtherIid = {
    0x37AF4299, 0x97BE, 0x11D4, {0xA7, 0x50, 0x00, 0x80, 0xAD, 0x8B, 0xD1, 0xC4}};

// Gives the familiar form of a result for failure messages, for example 0x80004001 for E_NOTIMPL.
// The text is ten characters and a terminator, so 16 bytes are enough.
std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}
// The actual expression is usually a COM call with side effects, so it is evaluated once into got_
// and reused for the comparison and the message. The do/while makes the macro a single statement.
#define EXPECT_HR(expected, actual)                                                         \
    do {                                                                                    \
        const HRESULT got_ = (actual);                                                      \
        EXPECT_EQ(expected, got_) << "got " << Hex(got_) << ", expected " << Hex(expected); \
    } while (0)

// VemraKalidor.tlb lies beside the DLL.
std::wstring TypeLibraryPath() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(Plugin().Module(), path, MAX_PATH);
    std::wstring file(path, length);
    // Keeps everything up to and including the last separator: for C:\t\x.dll it is at index 4, so
    // five characters stay. With no separator, npos + 1 wraps to 0 and the bare file name is left.
    return file.substr(0, file.find_last_of(L"\\/") + 1) + L"VemraKalidor.tlb";
}

// The registration outlives the library pointer, which is therefore released at once. A failed
// ASSERT leaves only this function, but when SetUp called it, googletest then skips the test body.
void RegisterTypeLibrary() {
    ITypeLib* library = nullptr;
    const HRESULT hr = LoadTypeLibEx(TypeLibraryPath().c_str(), REGKIND_REGISTER, &library);
    ASSERT_EQ(S_OK, hr) << "registering VemraKalidor.tlb: " << Hex(hr);
    library->Release();
}

void UnregisterTypeLibrary() {
    // fine if it was not there
    UnRegisterTypeLib(LIBID_VemraKalidorLib, 1, 0, 0, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
    // The result of the unregistration is ignored, so this load is the actual check that the
    // library can no longer be found through the registry.
    ITypeLib* library = nullptr;
    ASSERT_NE(S_OK, LoadRegTypeLib(LIBID_VemraKalidorLib, 1, 0, 0, &library)) << "still registered";
}

ComRef<IDispatch> DispatchOf(IUnknown* effect) { return Query<IDispatch>(effect, IID_IDispatch); }

// ---- Not registered ----------------------------------------------------------------------

class AutomationWithoutTypeLibrary : public ::testing::Test {
protected:
    // Runs once, before the suite's first fixture object exists, so no effect of this suite is
    // created while the library is still registered.
    static void SetUpTestSuite() { UnregisterTypeLibrary(); }
    // Members are built in declaration order and dispatch is queried from effect, so effect has to
    // come first. Each test gets a new fixture and with it a new effect.
    ComRef<IInPlaceEffect> effect = NewEffect();
    ComRef<IDispatch> dispatch = DispatchOf(effect.get());
};

TEST_F(AutomationWithoutTypeLibrary, DispatchRefusesAndPropertiesStillWork) {
    // Starts at a value that is neither possible answer, so the 0 below proves that the call wrote
    // it.
    UINT count = 7;
    EXPECT_HR(S_OK, dispatch->GetTypeInfoCount(&count));
    EXPECT_EQ(0u, count);

    // A deliberately invalid pointer, held raw rather than in a ComRef so that no destructor tries
    // to release it.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(0x1234);
    EXPECT_HR(E_NOTIMPL, dispatch->GetTypeInfo(0, 0, &info));
    // The index is judged before the missing description: index 0 is valid but unavailable, while
    // index 1 is wrong in either suite.
    EXPECT_HR(E_INVALIDARG, dispatch->GetTypeInfo(1, 0, &info));

    LPOLESTR name = const_cast<LPOLESTR>(L"Frequency");
    DISPID id = 0;
    EXPECT_HR(E_NOTIMPL, dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id));

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    EXPECT_HR(E_NOTIMPL, dispatch->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result,
                                          nullptr, nullptr));
    EXPECT_HR(DISP_E_UNKNOWNINTERFACE, dispatch->Invoke(1, kSomeOtherIid, 0, DISPATCH_PROPERTYGET,
                                                        &none, &result, nullptr, nullptr));
    // Neither refused Invoke may touch the result.
    EXPECT_EQ(VT_EMPTY, result.vt);

    ComRef<IDistortionParams> params = ParamsOf(effect.get());
    // Direct calls through the interface's own table need no type description, so they must work
    // while late binding is refused.
    EXPECT_HR(S_OK, params->put_Frequency(-5.0f));
    float frequency = 0;
    EXPECT_HR(S_OK, params->get_Frequency(&frequency));
    EXPECT_BITS(-5.0f, frequency);
}

// Slots 3-6 by number: each pops exactly its arguments, as stdcall requires.
TEST_F(AutomationWithoutTypeLibrary, DispatchSlotsPopTheirArguments) {
    UINT count = 7;
    ITypeInfo* info = nullptr;
    LPOLESTR name = const_cast<LPOLESTR>(L"Frequency");
    DISPID id = 0;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    struct Row {
        const char* name;
        int slot;
        std::vector<SlotWord> args;
        HRESULT expected;
    };
    // IUnknown takes slots 0 to 2, so IDispatch's own start at 3. There is one word per argument,
    // with an interface id passed by address as a REFIID is. GetTypeInfo is asked for index 1,
    // hence E_INVALIDARG and not E_NOTIMPL.
    const Row rows[] = {
        {"GetTypeInfoCount", 3, {Word(&count)}, S_OK},
        {"GetTypeInfo", 4, {1, 0, Word(&info)}, E_INVALIDARG},
        {"GetIDsOfNames", 5, {Word(&IID_NULL), Word(&name), 1, 0, Word(&id)}, E_NOTIMPL},
        {"Invoke",
         6,
         {1, Word(&IID_NULL), 0, DISPATCH_PROPERTYGET, Word(&none), 0, 0, 0},
         E_NOTIMPL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SlotCall call = CallSlot(dispatch.get(), row.slot, row.args);
        EXPECT_HR(row.expected, call.result);
        EXPECT_EQ(0, call.stackDrift) << "stack moved by " << call.stackDrift << " bytes";
    }
    // The count arrived through the raw slot call too, so the argument word reached the right
    // parameter.
    EXPECT_EQ(0u, count);
}

// Null pointers are reported ahead of the missing library: the same calls with valid pointers give
// S_OK or E_NOTIMPL in the first test.
TEST_F(AutomationWithoutTypeLibrary, NullOutPointersAreRefused) {
    EXPECT_HR(E_POINTER, dispatch->GetTypeInfoCount(nullptr));
    EXPECT_HR(E_POINTER, dispatch->GetTypeInfo(0, 0, nullptr));
    LPOLESTR name = const_cast<LPOLESTR>(L"Frequency");
    EXPECT_HR(E_POINTER, dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, nullptr));
    DISPID id = 0;
    EXPECT_HR(E_POINTER, dispatch->GetIDsOfNames(IID_NULL, nullptr, 1, 0, &id));
    EXPECT_HR(E_POINTER, dispatch->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, nullptr,
                                          nullptr, nullptr));
}

// ---- Registered ----------------------------------------------------------------------------

class AutomationWithTypeLibrary : public ::testing::Test {
protected:
    // Registers before each test, not once per suite, because one test below removes the
    // registration and tests may also be run singly.
    void SetUp() override { RegisterTypeLibrary(); }

    // Fixture members are constructed before SetUp runs, so in the first test after the
    // unregistered suite the effect exists before the library is registered. An effect must
    // therefore find the description after its creation.
    ComRef<IInPlaceEffect> effect = NewEffect();
    ComRef<IDispatch> dispatch = DispatchOf(effect.get());

    // Returns a value, so it can use EXPECT but not ASSERT. After a failed lookup the caller goes
    // on with whatever id holds, DISPID_UNKNOWN if the call left it alone.
    DISPID IdOf(const wchar_t* name) {
        LPOLESTR names = const_cast<LPOLESTR>(name);
        DISPID id = DISPID_UNKNOWN;
        const HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &id);
        EXPECT_EQ(S_OK, hr) << "GetIDsOfNames: got " << Hex(hr);
        return id;
    }
    // Automation wants the new value of a property put as a named argument, DISPID_PROPERTYPUT.
    // The VARIANT is copied bit by bit, so a string in it still belongs to the caller, who clears
    // it. The result is returned unchecked because some tests expect a refusal.
    HRESULT Put(DISPID id, VARIANT value) {
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&value, &named, 1, 1};
        return dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params,
                                nullptr, nullptr, nullptr);
    }
    float Get(DISPID id) {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT result;
        VariantInit(&result);
        const HRESULT hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                            &none, &result, nullptr, nullptr);
        EXPECT_EQ(S_OK, hr) << "property get: got " << Hex(hr);
        // The fltVal member is meaningful only under this type tag.
        EXPECT_EQ(VT_R4, result.vt);
        return result.fltVal;
    }
};

VARIANT Float(float v) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R4;
    value.fltVal = v;
    return value;
}

TEST_F(AutomationWithTypeLibrary, EveryPropertyByName) {
    UINT count = 0;
    EXPECT_HR(S_OK, dispatch->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count) << "the earlier failed load must not have stuck";

    for (int field = 0; field < kEffectParameterCount; ++field) {
        const char* name = kEffectParameterNames[field];
        SCOPED_TRACE(name);
        const std::wstring wide(name, name + std::strlen(name));
        const DISPID id = IdOf(wide.c_str());
        // A different value for each field, 0.5, 1.5, 2.5 and so on, exact in binary, so a write
        // landing in the wrong field shows up.
        const float written = 0.5f + float(field);
        EXPECT_HR(S_OK, Put(id, Float(written)));
        EXPECT_BITS(written, Get(id));
        // The late-bound write went through the same operation as a direct one.
        const EffectState saved = SavedState(effect.get());
        EXPECT_BITS(written, RecordValues(saved)[field]);
    }
}

TEST_F(AutomationWithTypeLibrary, ValuesOfOtherTypesAreConvertedByAutomation) {
    const DISPID id = IdOf(L"MidGain");
    ComRef<IDistortionParams> params = ParamsOf(effect.get());

    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(L"2.5");
    EXPECT_HR(S_OK, Put(id, text));
    // Put only borrowed the string; it is freed here, before the same VARIANT is initialised again
    // below.
    VariantClear(&text);
    float direct = 0;
    EXPECT_HR(S_OK, params->get_MidGain(&direct));
    EXPECT_BITS(2.5f, direct);

    VARIANT number;
    VariantInit(&number);
    number.vt = VT_R8;
    // 0.1 has no exact binary form, and its double and float differ, so the bit comparison shows
    // the rounding to float.
    number.dblVal = 0.1;
    EXPECT_HR(S_OK, Put(id, number));
    EXPECT_BITS(0.1f, Get(id)) << "a double arrives as the nearest float";

    // A text that is no number is refused by Automation, and the value stays.
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(L"loud");
    EXPECT_HR(DISP_E_TYPEMISMATCH, Put(id, text));
    VariantClear(&text);
    // Still the value from the double above, not the 2.5 written first.
    EXPECT_BITS(0.1f, Get(id));
}

TEST_F(AutomationWithTypeLibrary, UnknownNamesAndMembersAreReportedAsAutomationSays) {
    LPOLESTR name = const_cast<LPOLESTR>(L"Volume");
    // Starts at 0 so that the DISPID_UNKNOWN expected below must have been written by the failed
    // lookup.
    DISPID id = 0;
    EXPECT_HR(DISP_E_UNKNOWNNAME, dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id));
    EXPECT_EQ(DISPID_UNKNOWN, id);

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    EXPECT_HR(DISP_E_MEMBERNOTFOUND, dispatch->Invoke(4711, IID_NULL, 0, DISPATCH_PROPERTYGET,
                                                      &none, &result, nullptr, nullptr));
    // A valid member with a foreign riid, so the refusal can only come from the riid.
    EXPECT_HR(DISP_E_UNKNOWNINTERFACE,
              dispatch->Invoke(IdOf(L"OutGain"), kSomeOtherIid, 0, DISPATCH_PROPERTYGET, &none,
                               &result, nullptr, nullptr));
    EXPECT_HR(E_INVALIDARG, dispatch->GetTypeInfo(1, 0, reinterpret_cast<ITypeInfo**>(&id)));
}

TEST_F(AutomationWithTypeLibrary, TwoEffectsShareOneCachedDescription) {
    UINT count = 0;
    EXPECT_HR(S_OK, dispatch->GetTypeInfoCount(&count));
    // The rest of the test relies on the cache being filled before the registration goes away, so
    // it stops here otherwise.
    ASSERT_EQ(1u, count);

    // With the library gone from the registry, a second effect can only answer from the
    // module's cache.
    UnregisterTypeLibrary();
    ComRef<IInPlaceEffect> second = NewEffect();
    ComRef<IDispatch> secondDispatch = DispatchOf(second.get());
    count = 0;
    EXPECT_HR(S_OK, secondDispatch->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);

    ComRef<ITypeInfo> first, other;
    ASSERT_EQ(S_OK, dispatch->GetTypeInfo(0, 0, first.Out()));
    ASSERT_EQ(S_OK, secondDispatch->GetTypeInfo(0, 0, other.Out()));
    EXPECT_EQ(first.get(), other.get()) << "one description for the module";
    // Restores the registration this test removed. If an ASSERT above ends the test early, the
    // next SetUp in this suite does it instead.
    RegisterTypeLibrary();
}

TEST_F(AutomationWithTypeLibrary, EachGetTypeInfoHandsOutAReferenceOfItsOwn) {
    ComRef<ITypeInfo> first;
    ASSERT_EQ(S_OK, dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, first.Out()));
    // The cache and others may hold references as well, so the test compares with this baseline
    // and not with a fixed number.
    const ULONG withOne = CountOf(first.get());
    {
        // The inner scope ends this reference's life, after which the count must be back at the
        // baseline.
        ComRef<ITypeInfo> second;
        ASSERT_EQ(S_OK, dispatch->GetTypeInfo(0, 0x0407 /* any locale */, second.Out()));
        EXPECT_EQ(first.get(), second.get());
        EXPECT_EQ(withOne + 1, CountOf(first.get()));
    }
    EXPECT_EQ(withOne, CountOf(first.get()));
    GUID iid{};
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(S_OK, first->GetTypeAttr(&attributes));
    // Copied out because the attribute block belongs to the type info and is invalid after
    // ReleaseTypeAttr.
    iid = attributes->guid;
    first->ReleaseTypeAttr(attributes);
    EXPECT_TRUE(iid == IID_IDistortionParams) << "the description is IDistortionParams'";

    // Every reference handed out given back: the cache's own keeps the description alive.
    first.Reset();
    // The lambda lets a lookup, a put and a get run as one expression inside the macro. All three
    // go through the description whose last outside reference was just released.
    EXPECT_BITS(0.5f, [&] {
        const DISPID id = IdOf(L"OutGain");
        EXPECT_HR(S_OK, Put(id, Float(0.5f)));
        return Get(id);
    }());
}

}  // namespace
}  // namespace vemra::test
