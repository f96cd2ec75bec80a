// The effect's three tables as a host sees them: one identity and one count behind all three,
// every slot with its result and its argument size, and the null pointers a careless host may
// pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "StreamSession.h"
#include "DistortionProperties.h"
#include "FrameworkApi.h"
#include "ModuleState.h"
#include "SlotCall.h"
#include "Win32TestSupport.h"

namespace vemra::test {
namespace {

std::wstring Wide(const char* text) { return std::wstring(text, text + std::strlen(text)); }

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(value));
    return text;
}

// The effect's three faces, each holding one reference of its own.
struct Faces {
    ComRef<IInPlaceEffect> effect = NewEffect();
    ComRef<IDistortionParams> params = ParamsOf(effect.get());
    ComRef<IEditNotify> notify = Query<IEditNotify>(effect.get(), IID_IEditNotify);

    // The face under test as a plain IUnknown, by number: 0 effect, 1 params, 2 notify.
    IUnknown* Face(int which) const {
        if (which == 0) return effect.get();
        if (which == 1) return params.get();
        return notify.get();
    }
};

const char* const kFaceNames[] = {"IInPlaceEffect", "IDistortionParams", "IEditNotify"};

TEST(EffectIdentity, EveryIdentityGivesItsInterfaceThroughEveryInterface) {
    struct Row {
        const char* name;
        GUID iid;
        int face;
    };
    const Row rows[] = {
        {"IUnknown", IID_IUnknown, 0},
        {"IInPlaceEffect", IID_IInPlaceEffect, 0},
        {"IInPlaceEffect (second identity)", IID_IInPlaceEffectAlias, 0},
        {"ISpecifyPropertyPages", IID_ISpecifyPropertyPages, 0},
        {"IDispatch", IID_IDispatch, 1},
        {"IDistortionParams", IID_IDistortionParams, 1},
        {"IEditNotify", IID_IEditNotify, 2},
    };
    Faces faces;
    ASSERT_NE(faces.Face(0), faces.Face(1));
    ASSERT_NE(faces.Face(0), faces.Face(2));
    ASSERT_NE(faces.Face(1), faces.Face(2));
    const ULONG count = CountOf(faces.effect.get());
    EXPECT_EQ(3u, count) << "one count behind the three faces";

    for (int asked = 0; asked < 3; ++asked) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " asked through " + kFaceNames[asked]);
            void* out = nullptr;
            EXPECT_EQ(S_OK, faces.Face(asked)->QueryInterface(row.iid, &out));
            EXPECT_EQ(static_cast<void*>(faces.Face(row.face)), out)
                << "got the wrong interface, expected " << kFaceNames[row.face];
            EXPECT_EQ(count + 1, CountOf(faces.effect.get())) << "QueryInterface counts one";
            if (out != nullptr) static_cast<IUnknown*>(out)->Release();
        }
    }
    EXPECT_EQ(count, CountOf(faces.effect.get()));
}

TEST(EffectIdentity, RefusedIdentityGivesNullAndLeavesTheCount) {
    const GUID refused[] = {
        IID_IClassFactory,
        IID_IPersist,
        IID_ITypeInfo,
        IID_IEffectPage,
        {0x37AF4206, 0x97BE, 0x11D4, {0xA7, 0x50, 0x00, 0x80, 0xAD, 0x8B, 0xD1, 0xC4}}};
    Faces faces;
    const ULONG count = CountOf(faces.effect.get());
    for (int asked = 0; asked < 3; ++asked) {
        for (const GUID& iid : refused) {
            SCOPED_TRACE(std::string("asked through ") + kFaceNames[asked] + ", identity " +
                         Hex(iid.Data1));
            void* out = reinterpret_cast<void*>(0x1234);  // must be overwritten with null
            EXPECT_EQ(E_NOINTERFACE, faces.Face(asked)->QueryInterface(iid, &out));
            EXPECT_EQ(nullptr, out);
            EXPECT_EQ(count, CountOf(faces.effect.get()));
        }
        SCOPED_TRACE(std::string("null out pointer through ") + kFaceNames[asked]);
        EXPECT_EQ(E_POINTER, faces.Face(asked)->QueryInterface(IID_IUnknown, nullptr));
        EXPECT_EQ(count, CountOf(faces.effect.get()));
    }
}

TEST(EffectIdentity, AllFacesCountOnOneCountAndTheLastReleaseReturnsZero) {
    // Straight from the effect factory that the DLL handed the framework: count 0.
    Plugin();
    IInPlaceFactory* factory = VemraFrameworkLastEffectFactory();
    ASSERT_NE(nullptr, factory);
    IUnknown* object = factory->CreateInstance();
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(1u, object->AddRef()) << "a new object starts at count 0";

    IInPlaceEffect* effect = nullptr;
    IDistortionParams* params = nullptr;
    IEditNotify* notify = nullptr;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IInPlaceEffect, reinterpret_cast<void**>(&effect)));
    ASSERT_EQ(S_OK,
              object->QueryInterface(IID_IDistortionParams, reinterpret_cast<void**>(&params)));
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IEditNotify, reinterpret_cast<void**>(&notify)));
    EXPECT_EQ(static_cast<void*>(params), static_cast<void*>(object))
        << "the factory hands out the object's IDistortionParams";
    EXPECT_EQ(5u, params->AddRef());
    EXPECT_EQ(6u, notify->AddRef());
    EXPECT_EQ(7u, effect->AddRef());
    EXPECT_EQ(6u, notify->Release());
    EXPECT_EQ(5u, params->Release());
    EXPECT_EQ(4u, effect->Release());

    // Releases through any face count down the same count; the object works until the last.
    EXPECT_EQ(3u, object->Release());
    EXPECT_EQ(2u, effect->Release());
    EXPECT_EQ(1u, params->Release());
    float frequency = 0;
    EXPECT_EQ(S_OK, params->get_Frequency(&frequency));
    EXPECT_BITS(100.0f, frequency);
    EXPECT_EQ(kStateSize, effect->GetStateSize());
    EXPECT_EQ(0u, notify->Release()) << "the Release that destroys returns 0";
}

// Every slot through the table by number, with the argument words its table gives: the
// result, and a balanced stack (the callee popped exactly those words).
TEST(EffectSlots, InPlaceEffectSlotsAnswerAndPopTheirArguments) {
    Faces faces;
    IInPlaceEffect* effect = faces.effect.get();
    EffectState state = DefaultEffectState();
    float buffer[4] = {0.5f, -0.5f, 0.25f, 0.0f};
    WAVEFORMATEX format = FloatHeader(2, 48000);
    LONG value = 0x55555555;
    CAUUID pages{0, nullptr};

    struct Row {
        const char* name;
        int slot;
        std::vector<SlotWord> args;
        std::int32_t expected;
    };
    const std::vector<Row> rows = {
        {"GetPages", 3, {Word(&pages)}, S_OK},
        {"WaitIdle", 4, {}, 1},
        {"WaitIdleEx", 5, {7, 8, 9}, 1},
        {"GetStateSize", 6, {}, kStateSize},
        {"SaveState", 7, {Word(&state), kStateSize}, 1},
        {"LoadState", 8, {Word(&state), kStateSize}, 1},
        {"CheckFormat", 9, {Word(&format)}, 1},
        {"SetFormat", 10, {Word(&format)}, 1},
        {"WaitIdle2", 11, {}, 1},
        {"QueryValue", 12, {7, 8, Word(&value)}, 0},
        {"WaitIdle3", 13, {}, 1},
        {"Process", 14, {Word(buffer), 2}, 1},
        {"Process, count 0", 14, {Word(buffer), 0}, 1},
        {"Process, count -5", 14, {Word(buffer), std::uint32_t(-5)}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + ", slot " + std::to_string(row.slot));
        const SlotCall call = CallSlot(effect, row.slot, row.args);
        EXPECT_EQ(row.expected, call.result)
            << "got " << call.result << ", expected " << row.expected;
        EXPECT_EQ(0, call.stackDrift) << "stack moved by " << call.stackDrift << " bytes";
    }
    EXPECT_EQ(0, value) << "QueryValue writes 0 through its pointer";
    EXPECT_EQ(1u, pages.cElems);
    ASSERT_NE(nullptr, pages.pElems);
    EXPECT_TRUE(pages.pElems[0] == kClsidDistortionPage) << "GetPages names the editor page";
    CoTaskMemFree(pages.pElems);
}

// Makes every task-memory allocation fail while it is registered, through COM's own hook.
class FailingAllocations : public IMallocSpy {
public:
    FailingAllocations() { registered_ = CoRegisterMallocSpy(this) == S_OK; }
    ~FailingAllocations() { Revoke(); }
    bool Registered() const { return registered_; }
    // S_OK unless a block allocated under the spy is still out, which would keep it registered.
    HRESULT Revoke() {
        if (!registered_) return S_OK;
        registered_ = false;
        return CoRevokeMallocSpy();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IMallocSpy) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives on the test's stack
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
    void* STDMETHODCALLTYPE PostAlloc(void* actual) override {
        actual_.push_back(actual);  // given back once the spy is gone
        return nullptr;
    }
    void* STDMETHODCALLTYPE PreFree(void* request, BOOL) override { return request; }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* request, SIZE_T size, void** newRequest,
                                        BOOL) override {
        *newRequest = request;
        return size;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* actual, BOOL) override { return actual; }
    void* STDMETHODCALLTYPE PreGetSize(void* request, BOOL) override { return request; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* request, BOOL) override { return request; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}

    std::vector<void*> actual_;

private:
    bool registered_ = false;
};

TEST(EffectSlots, GetPagesReportsAFailedAllocation) {
    Faces faces;
    CAUUID pages{7, reinterpret_cast<GUID*>(0x1234)};
    std::vector<void*> allocated;
    {
        FailingAllocations failing;
        ASSERT_TRUE(failing.Registered()) << "CoRegisterMallocSpy";
        EXPECT_EQ(E_OUTOFMEMORY, faces.effect->GetPages(&pages));
        allocated = failing.actual_;
        ASSERT_EQ(S_OK, failing.Revoke()) << "the spy could not be revoked";
    }
    for (void* block : allocated) CoTaskMemFree(block);
    EXPECT_EQ(1u, pages.cElems);
    EXPECT_EQ(nullptr, pages.pElems);

    // And with memory to be had again, the page is named as usual.
    ASSERT_EQ(S_OK, faces.effect->GetPages(&pages));
    ASSERT_EQ(1u, pages.cElems);
    EXPECT_TRUE(pages.pElems[0] == kClsidDistortionPage);
    CoTaskMemFree(pages.pElems);
}

TEST(EffectSlots, EditNotifySlotsAcceptAndPopTheirArgument) {
    Faces faces;
    const ULONG count = CountOf(faces.effect.get());
    for (int slot : {3, 4}) {  // OnPageActivate, OnPageRevert
        SCOPED_TRACE("IEditNotify slot " + std::to_string(slot));
        const SlotCall call = CallSlot(faces.notify.get(), slot, {Word(faces.effect.get())});
        EXPECT_EQ(S_OK, call.result);
        EXPECT_EQ(0, call.stackDrift);
        EXPECT_EQ(count, CountOf(faces.effect.get())) << "the page pointer is not counted";
    }
}

// Slots 7-24 are the get/put pairs in parameter-block order; each put lands in the field of
// its name, which SaveState shows by offset.
TEST(EffectSlots, PropertySlotsFollowTheParameterBlock) {
    Faces faces;
    for (int field = 0; field < kEffectParameterCount; ++field) {
        SCOPED_TRACE(std::string(kEffectParameterNames[field]) + ", slots " +
                     std::to_string(7 + 2 * field) + " and " + std::to_string(8 + 2 * field));
        const float written = -3.5f - float(field);
        const SlotCall put = CallSlot(faces.params.get(), 8 + 2 * field, {Word(written)});
        EXPECT_EQ(S_OK, put.result);
        EXPECT_EQ(0, put.stackDrift);

        float read = 0;
        const SlotCall get = CallSlot(faces.params.get(), 7 + 2 * field, {Word(&read)});
        EXPECT_EQ(S_OK, get.result);
        EXPECT_EQ(0, get.stackDrift);
        EXPECT_BITS(written, read);

        EXPECT_BITS(written, RecordValues(SavedState(faces.effect.get()))[field]);
    }
}

// The parameter list that the code is built from (EffectState.h, and with it the property
// table and the class's get_ and put_ operations) against the type library that late-bound
// clients read: parameter i is the property of the list's i-th name, DISPID i + 1, a float
// read through slot 7 + 2i and written through slot 8 + 2i. The test above ties those slots to
// the record's fields.
TEST(EffectProperties, ParameterListIsTheTypeLibrarysInterface) {
    ComRef<ITypeLib> library;
    ASSERT_EQ(S_OK, LoadTypeLibEx(BesideThisProgram(L"VemraKalidor.tlb").c_str(), REGKIND_NONE,
                                  library.Out()));
    ComRef<ITypeInfo> described;
    ASSERT_EQ(S_OK, library->GetTypeInfoOfGuid(IID_IDistortionParams, described.Out()));
    // A dual interface is described as a dispatch interface; its table is the other half.
    HREFTYPE tableRef = 0;
    ASSERT_EQ(S_OK, described->GetRefTypeOfImplType(-1, &tableRef));
    ComRef<ITypeInfo> table;
    ASSERT_EQ(S_OK, described->GetRefTypeInfo(tableRef, table.Out()));

    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(S_OK, table->GetTypeAttr(&attributes));
    EXPECT_EQ(TKIND_INTERFACE, attributes->typekind);
    EXPECT_EQ(2 * kEffectParameterCount, attributes->cFuncs) << "a get and a put per parameter";
    const int functions = attributes->cFuncs;
    table->ReleaseTypeAttr(attributes);

    for (int f = 0; f < functions; ++f) {
        FUNCDESC* function = nullptr;
        ASSERT_EQ(S_OK, table->GetFuncDesc(f, &function));
        const int slot = function->oVft / int(sizeof(void*));
        const int parameter = (slot - 7) / 2;
        const bool put = function->invkind == INVOKE_PROPERTYPUT;
        SCOPED_TRACE("slot " + std::to_string(slot));
        ASSERT_TRUE(parameter >= 0 && parameter < kEffectParameterCount && slot >= 7);
        EXPECT_EQ(put ? 8 + 2 * parameter : 7 + 2 * parameter, slot)
            << "a get_ at the odd slot, its put_ after it";
        EXPECT_TRUE(put || function->invkind == INVOKE_PROPERTYGET);
        EXPECT_EQ(parameter + 1, function->memid) << "DISPID";
        ASSERT_EQ(1, function->cParams);
        const TYPEDESC& type = function->lprgelemdescParam[0].tdesc;
        EXPECT_EQ(VT_R4, put ? type.vt : type.lptdesc->vt) << "a 32-bit float";

        BSTR name = nullptr;
        ASSERT_EQ(S_OK, table->GetDocumentation(function->memid, &name, nullptr, nullptr, nullptr));
        EXPECT_EQ(Wide(kEffectParameterNames[parameter]), std::wstring(name, SysStringLen(name)));
        SysFreeString(name);
        table->ReleaseFuncDesc(function);
    }
}

TEST(EffectProperties, AnyValueIsStoredAndReadBackUnchanged) {
    const float values[] = {-5.0f,
                            0.0f,
                            -0.0f,
                            1e30f,
                            -1e-40f /* subnormal */,
                            std::numeric_limits<float>::infinity(),
                            FromBits(0x7FC12345) /* a NaN with a payload */,
                            FromBits(0xFFC00001)};
    Faces faces;
    IDistortionParams* p = faces.params.get();
    for (int field = 0; field < kEffectParameterCount; ++field) {
        const DistortionProperty& property = kDistortionProperties[field];
        for (float v : values) {
            SCOPED_TRACE(std::string(property.Name) + " = " + Show(v));
            EXPECT_EQ(S_OK, (p->*property.Put)(v));
            float read = 0;
            EXPECT_EQ(S_OK, (p->*property.Get)(&read));
            EXPECT_BITS(v, read);
            const EffectState saved = SavedState(faces.effect.get());
            EXPECT_BITS(v, RecordValues(saved)[field]) << "SaveState holds the written value";
        }
        // A read with nowhere to put the value is refused and changes nothing.
        const EffectState before = SavedState(faces.effect.get());
        EXPECT_EQ(E_POINTER, (p->*property.Get)(nullptr));
        const EffectState after = SavedState(faces.effect.get());
        EXPECT_BITS(RecordValues(before)[field], RecordValues(after)[field]);
    }
}

// The property operations switch to the DLL's own class-library state; the caller's must be
// current again afterwards, on the refused path as well.
TEST(EffectProperties, CallersModuleStateIsCurrentAfterEveryPropertyOperation) {
    Faces faces;
    AFX_MODULE_STATE* const mine = AfxGetModuleState();
    ASSERT_NE(nullptr, mine);
    float value = 0;
    EXPECT_EQ(S_OK, faces.params->put_MidGain(2.0f));
    EXPECT_EQ(mine, AfxGetModuleState()) << "after put_MidGain";
    EXPECT_EQ(S_OK, faces.params->get_MidGain(&value));
    EXPECT_EQ(mine, AfxGetModuleState()) << "after get_MidGain";
    EXPECT_EQ(E_POINTER, faces.params->get_OutGain(nullptr));
    EXPECT_EQ(mine, AfxGetModuleState()) << "after a refused get_OutGain";
}

TEST(EffectNullPointers, RefusedAndNothingChanges) {
    Faces faces;
    IInPlaceEffect* effect = faces.effect.get();
    const WAVEFORMATEX mono = FloatHeader(1, 44100);
    ASSERT_EQ(1, effect->SetFormat(&mono));
    EffectState loaded = DefaultEffectState();
    loaded.MidGain = 2.0f;
    ASSERT_EQ(1, effect->LoadState(&loaded, kStateSize));

    EXPECT_EQ(E_POINTER, effect->GetPages(nullptr));
    EXPECT_EQ(0, effect->SaveState(nullptr, kStateSize));
    EXPECT_EQ(0, effect->LoadState(nullptr, kStateSize));
    EXPECT_EQ(0, effect->CheckFormat(nullptr));
    EXPECT_EQ(0, effect->SetFormat(nullptr));
    EXPECT_EQ(0, effect->QueryValue(1, 2, nullptr));
    EXPECT_EQ(1, effect->Process(nullptr, 100));

    // Same parameters, same format (mono 44.1 kHz), and a filter still at rest: an impulse
    // gives what a fresh effect in that setting gives.
    const EffectState saved = SavedState(effect);
    EXPECT_EQ(0, std::memcmp(&loaded, &saved, sizeof saved)) << "parameters changed";
    float impulse[3] = {1, 0, 0};
    ASSERT_EQ(1, effect->Process(impulse, 3));
    float expected[3] = {1, 0, 0};
    FilterState filter{};
    StreamSession session;
    session.Process(loaded, FloatStreamFormat(1, 44100), filter, expected, 3);
    for (int i = 0; i < 3; ++i) EXPECT_BITS(expected[i], impulse[i]) << "sample " << i;
}

}  // namespace
}  // namespace vemra::test
