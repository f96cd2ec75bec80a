// nulls: the bad values a careless host passes: a null pointer in every slot that takes one,
// counts of zero and below in every slot that takes a count. No plug-in may crash on them; one
// with a reference gives the documented answers and changes nothing: its state, format and
// filter memory are checked afterwards against the reference's model. References (the REFIID of
// QueryInterface) are not pointers: no host can pass a null one.
#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "GuardedMemory.h"
#include "ParamAccess.h"
#include "RandomValues.h"
#include "Validation.h"

namespace vemra::validate {

namespace {

// One row of the table of bad calls. Answers of different types are cast to long so that one
// comparison serves them all. The closures capture locals of NullsCheck by reference or as raw
// pointers, so a row must not outlive that function.
struct BadCall {
    const char* call;  // static text: a crash report names it after the check
    std::function<long()> run;
    long expected;  // the documented answer, held to where the plug-in has a reference
};

}  // namespace

// Works by comparison: the effect and the reference's model start from the same state and format
// and process the same buffer, then the bad calls go to the effect alone. Had one of them moved
// the state, format or filter memory, the saved state or the second buffer would differ. Without a
// reference there is no model, and the check shows only that the calls return.
void NullsCheck(CheckContext& c) {
    Random random(c.seed);
    ComRef<IInPlaceEffect> effect = c.target.NewEffect();
    if (!effect) return c.result.Fail("no effect from the class factory");
    ComRef<IDistortionParams> params;
    // The result is not looked at: a plug-in that refuses the interface leaves the pointer empty,
    // and the rows for it are then not added below. The same holds for IEditNotify.
    effect->QueryInterface(IID_IDistortionParams, params.OutVoid());
    ComRef<IEditNotify> notify;
    effect->QueryInterface(IID_IEditNotify, notify.OutVoid());
    const Reference* reference = c.reference;

    // A known state, format and filter memory, so that "nothing changed" can be told.
    const std::vector<unsigned char> state =
        reference ? reference->EditorRecord(random) : std::vector<unsigned char>();
    // Null without a reference, which is what tells processAndCompare to skip the comparison.
    const std::unique_ptr<EffectModel> model = reference ? reference->NewModel() : nullptr;
    const WAVEFORMATEX header = FloatHeader(2, 48000);
    constexpr int kFrames = 64;
    // 64 stereo frames make 128 floats, 512 bytes, the same amount that expected holds.
    GuardedBlock buffer(2 * kFrames * sizeof(float), "sample buffer");
    std::vector<float> expected(2 * kFrames);
    // The model must process every buffer that the effect does, in the same order, or their filter
    // memories part and the next comparison fails for no fault of the plug-in.
    auto processAndCompare = [&](const char* when) {
        FillSignal(random, buffer.floats(), 2 * kFrames);
        // The input is copied before the call because Process works in place and overwrites it.
        std::memcpy(expected.data(), buffer.data(), buffer.size());
        Doing("Process");
        effect->Process(buffer.floats(), kFrames);
        if (!model) return;
        model->Process(expected.data(), kFrames);
        // A comparison of bytes, not of values: 0.0 and -0.0 count as different, while two NaNs
        // with the same bits count as equal.
        if (std::memcmp(expected.data(), buffer.data(), buffer.size()) != 0)
            c.result.Fail(
                Format("%s, a buffer no longer equals the core with the state, format and filter "
                       "memory of "
                       "before",
                       when));
    };
    // Both sides take the same state and then the same format. Without a reference the effect gets
    // neither and is called as the class factory made it.
    if (model) {
        effect->LoadState(state.data(), static_cast<LONG>(state.size()));
        effect->SetFormat(&header);
        model->LoadState(state);
        model->SetFormat(header);
    }
    processAndCompare("before the bad calls");
    // Asked of the effect and not taken from state, which is empty without a reference. The rows
    // that pass a null pointer with a plausible size use it.
    const LONG size = effect->GetStateSize();

    // The rows run in this order on the one effect. The expected answers follow three patterns:
    // E_POINTER where a COM method has nowhere to write, 0 where a request is refused, and 1 where
    // Process has nothing to do, be it for a null buffer or a count of zero or below.
    std::vector<BadCall> calls = {
        {"IInPlaceEffect::QueryInterface(IUnknown, null)",
         [&] { return static_cast<long>(effect->QueryInterface(IID_IUnknown, nullptr)); },
         E_POINTER},
        {"IInPlaceEffect::QueryInterface(a refused identity, null)",
         [&] { return static_cast<long>(effect->QueryInterface(IID_IClassFactory, nullptr)); },
         E_POINTER},
        {"GetPages(null)", [&] { return static_cast<long>(effect->GetPages(nullptr)); }, E_POINTER},
        {"SaveState(null, the state size)",
         [&] { return static_cast<long>(effect->SaveState(nullptr, size)); }, 0},
        {"SaveState(null, 0)", [&] { return static_cast<long>(effect->SaveState(nullptr, 0)); }, 0},
        {"SaveState(null, -1)", [&] { return static_cast<long>(effect->SaveState(nullptr, -1)); },
         0},
        {"LoadState(null, the state size)",
         [&] { return static_cast<long>(effect->LoadState(nullptr, size)); }, 0},
        {"LoadState(null, 0)", [&] { return static_cast<long>(effect->LoadState(nullptr, 0)); }, 0},
        {"LoadState(null, INT_MIN)",
         [&] { return static_cast<long>(effect->LoadState(nullptr, INT_MIN)); }, 0},
        {"CheckFormat(null)", [&] { return static_cast<long>(effect->CheckFormat(nullptr)); }, 0},
        {"SetFormat(null)", [&] { return static_cast<long>(effect->SetFormat(nullptr)); }, 0},
        {"QueryValue(0, 0, null)",
         [&] { return static_cast<long>(effect->QueryValue(0, 0, nullptr)); }, 0},
        {"Process(null, 64)", [&] { return static_cast<long>(effect->Process(nullptr, 64)); }, 1},
        {"Process(null, 0)", [&] { return static_cast<long>(effect->Process(nullptr, 0)); }, 1},
        {"Process(null, -5)", [&] { return static_cast<long>(effect->Process(nullptr, -5)); }, 1},
        {"Process(buffer, 0)",
         [&] { return static_cast<long>(effect->Process(buffer.floats(), 0)); }, 1},
        {"Process(buffer, -1)",
         [&] { return static_cast<long>(effect->Process(buffer.floats(), -1)); }, 1},
        {"Process(buffer, INT_MIN)",
         [&] { return static_cast<long>(effect->Process(buffer.floats(), INT_MIN)); }, 1},
    };
    if (params) {
        // BadCall keeps only a pointer to its text, so these built names need an owner that
        // outlives the rows. The vector is complete before any c_str() is taken and does not
        // change afterwards, so the pointers stay good. Index 8, for example, gives
        // get_OutGain(null).
        static const std::vector<std::string> nullGets = [] {
            std::vector<std::string> names;
            for (int field = 0; field < kParameterCount; ++field)
                names.push_back(std::string("get_") + ParameterName(field) + "(null)");
            return names;
        }();
        // The closures copy this raw pointer and take no reference of their own; params keeps the
        // object alive until the function returns.
        IDistortionParams* p = params.get();
        calls.push_back(
            {"IDistortionParams::QueryInterface(IUnknown, null)",
             [p] { return static_cast<long>(p->QueryInterface(IID_IUnknown, nullptr)); },
             E_POINTER});
        // The closure takes field by value, since it runs after this loop has ended.
        for (int field = 0; field < kParameterCount; ++field)
            calls.push_back(
                {nullGets[field].c_str(),
                 [p, field] { return static_cast<long>(GetParameter(p, field, nullptr)); },
                 E_POINTER});
        calls.push_back({"GetTypeInfoCount(null)",
                         [p] { return static_cast<long>(p->GetTypeInfoCount(nullptr)); },
                         E_POINTER});
        calls.push_back({"GetTypeInfo(0, 0, null)",
                         [p] { return static_cast<long>(p->GetTypeInfo(0, 0, nullptr)); },
                         E_POINTER});
        calls.push_back({"GetTypeInfo(-1, 0, out)",
                         [p] {
                             // The index ~0u is -1 read as unsigned, so it lies past any count of
                             // type infos. Should a plug-in hand one out all the same, it is
                             // released here and only the answer is judged.
                             ITypeInfo* info = nullptr;
                             const HRESULT hr = p->GetTypeInfo(~0u, 0, &info);
                             if (info) info->Release();
                             return static_cast<long>(hr);
                         },
                         E_INVALIDARG});
        calls.push_back({"GetIDsOfNames(IID_NULL, null, 1, 0, ids)",
                         [p] {
                             DISPID id = 0;
                             return static_cast<long>(
                                 p->GetIDsOfNames(IID_NULL, nullptr, 1, 0, &id));
                         },
                         E_POINTER});
        calls.push_back({"GetIDsOfNames(IID_NULL, names, 1, 0, null)",
                         [p] {
                             // A writable array, because LPOLESTR points to non-const characters
                             // and a literal would not convert to it.
                             wchar_t name[] = L"OutGain";
                             LPOLESTR names[] = {name};
                             return static_cast<long>(
                                 p->GetIDsOfNames(IID_NULL, names, 1, 0, nullptr));
                         },
                         E_POINTER});
        calls.push_back({"Invoke(1, IID_NULL, 0, get, null, ...)",
                         [p] {
                             // The result slot is a valid, empty VARIANT, so the null DISPPARAMS
                             // is the bad value under test here.
                             VARIANT result;
                             VariantInit(&result);
                             return static_cast<long>(p->Invoke(1, IID_NULL, 0,
                                                                DISPATCH_PROPERTYGET, nullptr,
                                                                &result, nullptr, nullptr));
                         },
                         E_POINTER});
        calls.push_back({"Invoke(1, IID_NULL, 0, put, null, ...)",
                         [p] {
                             return static_cast<long>(p->Invoke(1, IID_NULL, 0,
                                                                DISPATCH_PROPERTYPUT, nullptr,
                                                                nullptr, nullptr, nullptr));
                         },
                         E_POINTER});
    }
    if (notify) {
        IEditNotify* n = notify.get();
        calls.push_back(
            {"IEditNotify::QueryInterface(IUnknown, null)",
             [n] { return static_cast<long>(n->QueryInterface(IID_IUnknown, nullptr)); },
             E_POINTER});
        // Unlike the getters, these notifications are expected to take a null page and answer
        // S_OK.
        calls.push_back({"OnPageActivate(null)",
                         [n] { return static_cast<long>(n->OnPageActivate(nullptr)); }, S_OK});
        calls.push_back({"OnPageRevert(null)",
                         [n] { return static_cast<long>(n->OnPageRevert(nullptr)); }, S_OK});
    }
    // The page comes from the target on its own, not through the effect, so it starts with no
    // object bound. The first SetObject row depends on that and has to stay ahead of the one that
    // binds the effect.
    ComRef<IEffectPage> page = c.target.NewPage();
    if (page) {
        IEffectPage* pg = page.get();
        calls.push_back(
            {"IEffectPage::QueryInterface(IUnknown, null)",
             [pg] { return static_cast<long>(pg->QueryInterface(IID_IUnknown, nullptr)); },
             E_POINTER});
        calls.push_back({"SetObject(null) on a page bound to nothing",
                         [pg] { return static_cast<long>(pg->SetObject(nullptr)); }, 0});
        calls.push_back(
            {"SetSite(null)", [pg] { return static_cast<long>(pg->SetSite(nullptr)); }, 1});
        calls.push_back({"IgnoredRequest(0, 0, 0, 0)",
                         [pg] { return static_cast<long>(pg->IgnoredRequest(0, 0, 0, 0)); }, 0});
        calls.push_back(
            {"IgnoredNotice(0)", [pg] { return static_cast<long>(pg->IgnoredNotice(0)); }, 1});
        // Repeats the null SetObject on a page that already has an object. The answer is stored
        // before ClearObject, which unbinds the effect again so that the page does not go on using
        // it.
        calls.push_back({"SetObject(the effect), then SetObject(null): the effect stays bound",
                         [pg, &effect] {
                             pg->SetObject(effect.get());
                             const long kept = pg->SetObject(nullptr);
                             pg->ClearObject();
                             return kept;
                         },
                         0});
    }

    long answered = 0;
    for (const BadCall& call : calls) {
        // Set before the call, so that a crash inside it is reported under this row's text.
        Doing(call.call);
        const long answer = call.run();
        ++answered;
        // Without a reference the answers are not judged, since plug-ins may differ in what they
        // return. A wrong answer does not end the loop, so one run shows every row that differs.
        if (reference && answer != call.expected)
            c.result.Fail(Format("%s gave 0x%lx, expected 0x%lx", call.call,
                                 static_cast<unsigned long>(answer),
                                 static_cast<unsigned long>(call.expected)));
    }
    if (reference) {
        // Sized by the state that was loaded and filled with zeros, so a SaveState that writes
        // nothing shows up as a difference unless the loaded state is itself all zeros.
        std::vector<unsigned char> saved(state.size());
        effect->SaveState(saved.data(), static_cast<LONG>(saved.size()));
        if (saved != state) c.result.Fail("after the bad calls the state is not the one loaded");
    }
    // The model has stood still since the first buffer. A Process call with a count of 0 or -5
    // that advanced the effect's filters would make this second buffer differ.
    processAndCompare("after the bad calls");
    c.result.Figure(Format("%ld bad calls without a crash", answered));
    if (reference)
        c.result.Figure("every answer as documented, state, format and filter memory unchanged");
}

}  // namespace vemra::validate
