// float-env: every plug-in gives the host's floating-point state back after Process (and its
// editor page after Refresh and Apply, where there is a display): the x87 control word and
// MXCSR's modes and masks as the host had them, the x87 stack as deep as it was, and no flag
// that the host had raised cleared. A foreign plug-in computes in the host's state and may
// raise flags of its own there, or trap where the host unmasked an exception. One whose
// reference says it computes in a state of its own must also give the same bits under every
// host state, let no exception reach the host, and give both words and MXCSR back exactly,
// flags and condition codes included. Each host state is set right before the call and read
// right after it; a trap that fires meanwhile is caught, counted and masked so that the check
// can go on.
#include <cstring>

#include "CrashReport.h"
#include "HostWindow.h"
#include "RandomValues.h"
#include "Validation.h"

namespace vemra::validate {

namespace {

struct HostState {
    const char* name;
    std::uint16_t controlWord;  // x87
    std::uint32_t mxcsr;
    bool stickyFlags;  // every exception flag already raised (all masked then)
};

const HostState kDefault = {"the default state", 0x027F, 0x1F80, false};

const HostState kStates[] = {
    {"SSE rounding down", 0x027F, 0x3F80, false},
    {"SSE rounding up", 0x027F, 0x5F80, false},
    {"SSE rounding toward zero", 0x027F, 0x7F80, false},
    {"SSE flush-to-zero and denormals-are-zero", 0x027F, 0x9FC0, false},
    {"x87 24-bit precision", 0x007F, 0x1F80, false},
    {"x87 64-bit precision", 0x037F, 0x1F80, false},
    {"x87 rounding up", 0x0A7F, 0x1F80, false},
    {"x87 rounding toward zero", 0x0E7F, 0x1F80, false},
    {"every exception unmasked", 0x0240, 0x0000, false},
    {"every exception flag raised", 0x027F, 0x1FBF, true},
    {"all of it at once: unmasked, toward zero, 24-bit, flush-to-zero", 0x0C40, 0xE040, false},
};

struct FpWords {
    std::uint16_t control;
    std::uint16_t status;
    std::uint32_t mxcsr;
};

// The x87 environment's first three words as fnstenv stores them (28 bytes in all).
struct X87Environment {
    std::uint32_t words[7];
};

volatile LONG g_traps = 0;
std::uint32_t g_firstTrap = 0;
const void* g_firstTrapAt = nullptr;

// A floating-point trap inside the plug-in: counted, then every exception masked and every
// flag cleared in the faulting context, so the instruction runs again without trapping.
LONG WINAPI OnFloatingPointTrap(EXCEPTION_POINTERS* pointers) {
    const DWORD code = pointers->ExceptionRecord->ExceptionCode;
    const bool floating =
        (code >= EXCEPTION_FLT_DENORMAL_OPERAND && code <= EXCEPTION_FLT_UNDERFLOW) ||
        code == 0xC00002B4 || code == 0xC00002B5;
    if (!floating) return EXCEPTION_CONTINUE_SEARCH;
    if (InterlockedIncrement(&g_traps) == 1) {
        g_firstTrap = code;
        g_firstTrapAt = pointers->ExceptionRecord->ExceptionAddress;
    }
    CONTEXT* context = pointers->ContextRecord;
#ifdef _WIN64
    // x64 keeps the x87 words in the FXSAVE area, and MXCSR both there and on its own.
    context->FltSave.ControlWord |= 0x3F;
    context->FltSave.StatusWord &= ~0xC0FFu;
    context->MxCsr = (context->MxCsr | 0x1F80u) & ~0x3Fu;
    context->FltSave.MxCsr = context->MxCsr;
#else
    context->FloatSave.ControlWord |= 0x3F;
    context->FloatSave.StatusWord &= ~0xC0FFu;
    std::uint32_t mxcsr;
    std::memcpy(&mxcsr, context->ExtendedRegisters + 24, 4);
    mxcsr = (mxcsr | 0x1F80u) & ~0x3Fu;
    std::memcpy(context->ExtendedRegisters + 24, &mxcsr, 4);
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

using PluginCall = LONG (*)(void* context);

// Sets the host state, makes the call into the plug-in, reads the words back, and puts the
// validator's own state back, with nothing but integer work in between.
__attribute__((noinline)) FpWords CallUnder(const HostState& host, PluginCall call, void* context,
                                            FpWords* given) {
    X87Environment saved, wanted;
    std::uint32_t savedMxcsr;
    asm volatile("fnstenv %0\n\tfldenv %0" : "=m"(saved) : : "memory");
    asm volatile("stmxcsr %0" : "=m"(savedMxcsr));
    wanted = saved;
    wanted.words[0] = (saved.words[0] & 0xFFFF0000u) | host.controlWord;
    // Flags raised while masked trap nobody; an unmasked one would trap at the next x87
    // instruction, so flags go with masked states only.
    wanted.words[1] = (saved.words[1] & 0xFFFF0000u) | (host.stickyFlags ? 0x003Fu : 0u);
    const std::uint32_t mxcsr = host.mxcsr;
    asm volatile("fnclex\n\tfldenv %0\n\tldmxcsr %1" : : "m"(wanted), "m"(mxcsr) : "memory");
    asm volatile("fnstcw %0\n\tfnstsw %1\n\tstmxcsr %2"
                 : "=m"(given->control), "=m"(given->status), "=m"(given->mxcsr)
                 :
                 : "memory");
    call(context);
    FpWords after;
    asm volatile("fnstcw %0\n\tfnstsw %1\n\tstmxcsr %2"
                 : "=m"(after.control), "=m"(after.status), "=m"(after.mxcsr)
                 :
                 : "memory");
    asm volatile("fnclex\n\tfldenv %0\n\tldmxcsr %1" : : "m"(saved), "m"(savedMxcsr) : "memory");
    return after;
}

struct ProcessCall {
    IInPlaceEffect* effect;
    float* samples;
    LONG frames;
};

LONG CallProcess(void* context) {
    auto* call = static_cast<ProcessCall*>(context);
    return call->effect->Process(call->samples, call->frames);
}

// The page shows the effect's values (the inverse rule) and writes them back (the forward rule).
LONG CallRefreshAndApply(void* context) {
    auto* page = static_cast<IEffectPage*>(context);
    page->Refresh();
    return page->Apply();
}

// A fresh effect with exponents that are not whole (so pow does real work) and a signal with
// subnormals in it, processed once under the host state; the bits that came out.
std::vector<std::uint32_t> RunUnder(CheckContext& c, const HostState& host, FpWords* given,
                                    FpWords* after) {
    Random random(c.seed);
    ComRef<IInPlaceEffect> effect = c.target.NewEffect();
    std::vector<std::uint32_t> bits;
    if (!effect) return bits;
    if (c.reference) {
        const std::vector<unsigned char> state = c.reference->OffGridRecord(random);
        effect->LoadState(state.data(), static_cast<LONG>(state.size()));
    }
    const WAVEFORMATEX format = FloatHeader(2, 44100);
    effect->SetFormat(&format);
    constexpr LONG kFrames = 2048;
    std::vector<float> samples(2 * kFrames);
    FillSignal(random, samples.data(), samples.size());
    Doing(host.name);
    ProcessCall call{effect.get(), samples.data(), kFrames};
    *after = CallUnder(host, CallProcess, &call, given);
    bits.resize(samples.size());
    std::memcpy(bits.data(), samples.data(), samples.size() * 4);
    return bits;
}

// The same for the editor page: a page bound to a fresh effect of an off-grid state, shown in
// a host window, refreshed and applied under the host state; the state the effect then holds.
std::vector<std::uint32_t> ApplyUnder(CheckContext& c, HWND host, const HostState& state,
                                      FpWords* given, FpWords* after) {
    Random random(c.seed + 2);
    std::vector<std::uint32_t> bits;
    ComRef<IInPlaceEffect> effect = c.target.NewEffect();
    ComRef<IEffectPage> page = c.target.NewPage();
    if (!effect || !page) return bits;
    if (c.reference) {
        const std::vector<unsigned char> values = c.reference->EditorRecord(random);
        effect->LoadState(values.data(), static_cast<LONG>(values.size()));
    }
    page->SetObject(effect.get());
    if (!page->CreatePageWindow(host)) {
        page->ClearObject();
        return bits;
    }
    Doing(state.name);
    *after = CallUnder(state, CallRefreshAndApply, page.get(), given);
    page->DestroyPageWindow();
    page->ClearObject();
    // What the effect then holds: judged only where the reference knows it, but never empty.
    const LONG size = c.reference ? static_cast<LONG>(c.reference->StateSize()) : 4;
    bits.resize(static_cast<size_t>(size + 3) / 4);
    if (c.reference) effect->SaveState(bits.data(), size);
    return bits;
}

// Whether the host got its state back. A plug-in of its own state gives every bit back; any
// plug-in gives back the modes and masks, the x87 stack's depth (the TOP field) and every flag
// the host had.
bool GivenBack(bool ownState, const FpWords& given, const FpWords& after) {
    if (ownState)
        return after.control == given.control && after.status == given.status &&
               after.mxcsr == given.mxcsr;
    constexpr std::uint16_t kX87Flags = 0x003F, kX87Top = 0x3800;
    constexpr std::uint32_t kSseFlags = 0x003F;
    return after.control == given.control &&
           (after.mxcsr & ~kSseFlags) == (given.mxcsr & ~kSseFlags) &&
           (after.status & kX87Top) == (given.status & kX87Top) &&
           (given.status & kX87Flags & ~after.status) == 0 &&
           (given.mxcsr & kSseFlags & ~after.mxcsr) == 0;
}

// One line for what went wrong under one host state, or none.
void Judge(CheckContext& c, const char* what, const HostState& host, LONG trapsBefore,
           const std::vector<std::uint32_t>& bits, const std::vector<std::uint32_t>& reference,
           const FpWords& given, const FpWords& after, int& differing, int& changedWords,
           int& trapping) {
    const bool ownState = c.reference && c.reference->OwnFloatingPointState();
    if (g_traps != trapsBefore) {
        ++trapping;
        // A foreign plug-in that follows the host's state traps where the host unmasked.
        if (ownState)
            c.result.Fail(Format("%s under %s: %s reached the host at %s", what, host.name,
                                 ExceptionName(g_firstTrap).c_str(),
                                 CodeAddress(g_firstTrapAt).c_str()));
        return;  // the masking changed the host's words: nothing more to tell
    }
    size_t at = 0;
    while (at < bits.size() && at < reference.size() && bits[at] == reference[at]) ++at;
    if (ownState && (at < bits.size() || bits.size() != reference.size())) {
        ++differing;
        if (at < bits.size() && at < reference.size())
            c.result.Fail(Format("%s under %s: word %lu is 0x%08lx, 0x%08lx in the default state",
                                 what, host.name, static_cast<unsigned long>(at),
                                 static_cast<unsigned long>(bits[at]),
                                 static_cast<unsigned long>(reference[at])));
        else
            c.result.Fail(Format("%s under %s: no result", what, host.name));
    }
    if (!GivenBack(ownState, given, after)) {
        ++changedWords;
        c.result.Fail(Format(
            "%s under %s: the host got back x87 control 0x%04x status 0x%04x MXCSR 0x%04lx for "
            "0x%04x 0x%04x 0x%04lx",
            what, host.name, after.control, after.status, static_cast<unsigned long>(after.mxcsr),
            given.control, given.status, static_cast<unsigned long>(given.mxcsr)));
    }
}

}  // namespace

void FloatEnvCheck(CheckContext& c) {
    PVOID handler = AddVectoredExceptionHandler(1, OnFloatingPointTrap);
    FpWords given{}, after{};
    const std::vector<std::uint32_t> reference = RunUnder(c, kDefault, &given, &after);
    if (reference.empty()) return c.result.Fail("no effect from the class factory");
    int differing = 0, changedWords = 0, trapping = 0;
    // The default state too must come back, whatever the numbers.
    Judge(c, "Process", kDefault, g_traps, reference, reference, given, after, differing,
          changedWords, trapping);
    for (const HostState& host : kStates) {
        const LONG trapsBefore = g_traps;
        const std::vector<std::uint32_t> bits = RunUnder(c, host, &given, &after);
        Judge(c, "Process", host, trapsBefore, bits, reference, given, after, differing,
              changedWords, trapping);
    }
    int pageStates = 0;
    if (c.target.hasPage() && c.display) {
        HostWindow hostWindow({"vemra-host validate", 520, 680, WS_OVERLAPPEDWINDOW});
        HWND window = hostWindow.get();
        const std::vector<std::uint32_t> applied = ApplyUnder(c, window, kDefault, &given, &after);
        if (applied.empty())
            c.result.Fail("no page window to apply");
        else
            Judge(c, "the page's Refresh and Apply", kDefault, g_traps, applied, applied, given,
                  after, differing, changedWords, trapping);
        for (const HostState& host : kStates) {
            if (applied.empty()) break;
            const LONG trapsBefore = g_traps;
            const std::vector<std::uint32_t> bits = ApplyUnder(c, window, host, &given, &after);
            Judge(c, "the page's Refresh and Apply", host, trapsBefore, bits, applied, given, after,
                  differing, changedWords, trapping);
            ++pageStates;
        }
        hostWindow.Destroy();
    }
    RemoveVectoredExceptionHandler(handler);
    const int states = static_cast<int>(sizeof kStates / sizeof kStates[0]);
    const char* page = pageStates           ? " and for the page"
                       : c.target.hasPage() ? " (the page needs a display)"
                                            : "";
    if (c.reference && c.reference->OwnFloatingPointState())
        c.result.Figure(
            Format("%d host states for Process%s: %d with other bits, %d with words changed, %d "
                   "with a trap",
                   states, page, differing, changedWords, trapping));
    else
        c.result.Figure(Format(
            "%d host states for Process%s: %d with the state not given back, %d with a trap where "
            "the host unmasked it (the state not judged there)",
            states, page, changedWords, trapping));
}

}  // namespace vemra::validate
