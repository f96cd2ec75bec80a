// A host loads, uses and frees the plug-in thousands of times in one process (scans, rescans,
// projects opened and closed): every cycle must leave the process as it found it, with no TLS
// slot, handle, heap block or global atom kept by VemraKalidor.dll or by CWDXPX1.dll, which
// goes with it.
// This program imports neither, so both are loaded and freed at every cycle.
#include <gtest/gtest.h>

#include "HostWindow.h"
#include "ProcessFigures.h"
#include "Win32TestSupport.h"

namespace {

constexpr long kCycles = 2000;
// A page window costs Wine about 50 ms to create and destroy, ten times a cycle without one:
// every cycle creates a page and binds it, and every tenth also shows it in a window.
constexpr long kWindowEvery = 10;
// Measured now and then, so that a module that keeps something stops the run with the figure
// early, before it exhausts the process.
constexpr long kMeasureEvery = 100;

// What a host holds for good while it loads plug-ins: the system's own DLLs that the plug-in
// uses. Held here so that each cycle loads and frees only the plug-in and the framework.
void HoldSystemLibraries() {
    for (const wchar_t* name : {L"comctl32.dll", L"ole32.dll", L"oleaut32.dll"})
        ASSERT_NE(nullptr, LoadLibraryW(name)) << "no " << name;
}

// The global atom a name new to the table gets: the lowest free one, which rises with every
// atom kept (a window property named by a string holds one while it is set).
ATOM ProbeGlobalAtom() {
    const ATOM atom = GlobalAddAtomW(L"VemraKalidor load cycle probe");
    GlobalDeleteAtom(atom);
    return atom;
}

// One load, use and free. The output is the reference numbers' own, at every cycle.
void LoadUseAndFree(long cycle, HWND parent, bool window) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    const vemra::test::ReferenceCase& reference = vemra::test::Reference("stereo, impulse left");
    {
        PluginLoader plugin;
        ASSERT_TRUE(plugin.Loaded()) << plugin.Describe();
        ComRef<IInPlaceEffect> effect =
            plugin.Create<IInPlaceEffect>(kClsidDistortionEffect, IID_IInPlaceEffect);
        ASSERT_TRUE(effect);
        const WAVEFORMATEX format = FloatHeader(reference.channels, reference.rate);
        ASSERT_EQ(1, effect->SetFormat(&format));
        std::vector<float> samples = reference.input;
        ASSERT_EQ(1, effect->Process(samples.data(),
                                     static_cast<LONG>(samples.size() / reference.channels)));
        vemra::test::ExpectSamples(reference.expected, samples);

        ComRef<IEffectPage> page =
            plugin.Create<IEffectPage>(kClsidDistortionPage, IID_IEffectPage);
        ASSERT_TRUE(page);
        ASSERT_EQ(1, page->SetObject(effect.get()));
        if (window) {
            ASSERT_NE(nullptr, page->CreatePageWindow(parent));
            EXPECT_EQ(1, page->Activate());
            EXPECT_NE(0, page->DestroyPageWindow());
        }
        page->ClearObject();
    }
    EXPECT_EQ(nullptr, GetModuleHandleW(L"VemraKalidor.dll")) << "still loaded after FreeLibrary";
    EXPECT_EQ(nullptr, GetModuleHandleW(L"CWDXPX1.dll")) << "still loaded after the plug-in went";
}

TEST(LoadCycles, KeepNoTlsSlotHandleHeapOrAtom) {
    HoldSystemLibraries();
    HostWindow host({"load cycle host", 480, 640, WS_OVERLAPPEDWINDOW});
    HWND parent = host.get();
    ASSERT_NE(nullptr, parent) << "host window, error " << GetLastError();

    // The first cycle fills what the system keeps for good.
    LoadUseAndFree(0, parent, true);
    const ProcessFigures before = MeasureProcess();
    const ATOM atomBefore = ProbeGlobalAtom();
    ASSERT_GE(before.tlsSlot, 0);
    ASSERT_GE(before.handles, 0) << "the process's handles cannot be counted here";

    for (long cycle = 1; cycle <= kCycles && !HasFailure(); ++cycle) {
        LoadUseAndFree(cycle, parent, cycle % kWindowEvery == 0);
        if (cycle % kMeasureEvery != 0) continue;
        const ProcessFigures after = MeasureProcess();
        EXPECT_EQ(before.tlsSlot, after.tlsSlot)
            << "the first free TLS slot, after " << cycle << " cycles";
        EXPECT_EQ(before.handles, after.handles) << "handles held, after " << cycle << " cycles";
        EXPECT_EQ(before.heapBytes, after.heapBytes)
            << "heap bytes held, after " << cycle << " cycles (in "
            << after.heapBlocks - before.heapBlocks << " blocks more)";
        EXPECT_EQ(atomBefore, ProbeGlobalAtom())
            << "the first free global atom, after " << cycle << " cycles";
    }
    host.Destroy();
}

}  // namespace
