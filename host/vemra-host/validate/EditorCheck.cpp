// editor: while the audio thread plays, editor pages are created, bound to the effect, shown
// in a host window, moved by real key presses (through the system's input queue, to the
// focused slider), applied, reverted, refreshed, destroyed and released, again and again. With
// a reference, what Apply writes is what the page's controls show, by the reference's rule, and
// Revert puts exactly that back.
#include <windows.h>
#include <commctrl.h>

#include <cstring>

#include "FireSupport.h"
#include "HostWindow.h"
#include "ParamAccess.h"
#include "RandomValues.h"
#include "Validation.h"

namespace vemra::validate {

namespace {

class CountingSite : public IEffectPageSite {
public:
    LONG NotifyChange() override {
        ++notices;
        return 0;
    }
    long notices = 0;
};

void Pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

BOOL CALLBACK AddIfSlider(HWND child, LPARAM list) {
    char name[64] = {};
    GetClassNameA(child, name, sizeof name);
    if (lstrcmpiA(name, TRACKBAR_CLASSA) == 0)
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    return TRUE;
}

std::vector<HWND> Sliders(HWND page) {
    std::vector<HWND> sliders;
    EnumChildWindows(page, AddIfSlider, reinterpret_cast<LPARAM>(&sliders));
    return sliders;
}

// One key pressed and let go, as a keyboard would, to whichever window has the focus.
void PressKey(WORD key) {
    INPUT inputs[2] = {};
    inputs[0].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = key;
    inputs[1] = inputs[0];
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
}

// Every parameter, as bit patterns.
bool ReadAll(IDistortionParams* params, std::uint32_t (&values)[kParameterCount]) {
    for (int field = 0; field < kParameterCount; ++field)
        if (FAILED(GetParameter(params, field, &values[field]))) return false;
    return true;
}

}  // namespace

void EditorCheck(CheckContext& c) {
    if (!c.target.hasPage()) return c.result.Skip("the plug-in registers no editor page");
    if (!c.display)
        return c.result.Skip("no display (under Wine, run with scripts/wine-run --display)");
    Fire fire(c);
    if (!fire.effect) return c.result.Fail("no effect from the class factory");
    const Reference* reference = c.reference;
    IDistortionParams* params = fire.params.get();
    Random random(c.seed);

    HostWindow hostWindow({"vemra-host validate", 520, 680, WS_OVERLAPPEDWINDOW | WS_VISIBLE});
    HWND host = hostWindow.get();
    if (!host)
        return c.result.Fail(Format("cannot open a host window (error %lu)", GetLastError()));

    // With a reference, the largest gain the page writes bounds the output while it plays.
    OutputBound bound;
    bound.Include(1.0f);
    if (reference) bound.Include(reference->LargestPageGain());
    Crew crew;
    crew.Start("the audio thread",
               AudioThread{fire, Random(c.seed + 1), reference ? &bound : nullptr});

    static const WORD keys[] = {VK_UP,    VK_DOWN, VK_LEFT, VK_RIGHT,
                                VK_PRIOR, VK_NEXT, VK_HOME, VK_END};
    long cycles = 0, presses = 0, arrived = 0;
    CountingSite site;
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(c.seconds * 1000);
    while ((GetTickCount64() < deadline || cycles == 0) && !c.result.failed()) {
        ComRef<IEffectPage> page = c.target.NewPage();
        if (!page) {
            c.result.Fail("no page from the class factory");
            break;
        }
        Doing("IEffectPage::SetObject");
        if (page->SetObject(fire.effect.get()) != 1)
            c.result.Fail("SetObject of the effect gave no 1");
        Doing("IEffectPage::SetSite");
        page->SetSite(&site);
        Doing("IEffectPage::CreatePageWindow");
        HWND window = page->CreatePageWindow(host);
        if (!window) {
            c.result.Fail("CreatePageWindow gave no window");
            page->ClearObject();
            break;
        }
        ShowWindow(window, SW_SHOW);
        Doing("IEffectPage::Activate");
        page->Activate();
        SetForegroundWindow(host);
        Pump();
        const std::vector<HWND> sliders = Sliders(window);

        auto pressSomeKeys = [&] {
            if (sliders.empty()) return;
            for (int k = 0; k < 3; ++k) {
                SetFocus(sliders[random() % sliders.size()]);
                const long before = site.notices;
                Doing("a key press on the page's slider");
                PressKey(keys[random() % (sizeof keys / sizeof keys[0])]);
                ++presses;
                // The input queue hands the key over asynchronously; a key that moves nothing
                // (a slider at its end) never notifies, so the wait is short.
                for (int wait = 0; wait < 20 && site.notices == before; ++wait) {
                    Pump();
                    if (site.notices == before)
                        MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
                }
                if (site.notices != before) ++arrived;
            }
        };
        pressSomeKeys();
        Doing("IEffectPage::Apply");
        page->Apply();
        std::uint32_t applied[kParameterCount] = {};
        if (reference && params && ReadAll(params, applied))
            reference->JudgeApplied(c.result, window, applied);
        pressSomeKeys();
        Doing("IEffectPage::Revert");
        page->Revert();
        std::uint32_t reverted[kParameterCount] = {};
        if (reference && params && ReadAll(params, reverted) &&
            std::memcmp(reverted, applied, sizeof applied) != 0)
            c.result.Fail("after Revert the effect does not hold what the last Apply wrote");
        MoveWindow(host, static_cast<int>(random() % 200), static_cast<int>(random() % 200), 520,
                   680, TRUE);
        Doing("IEffectPage::Refresh");
        page->Refresh();
        Pump();
        Doing("IEffectPage::DestroyPageWindow");
        page->DestroyPageWindow();
        Doing("IEffectPage::ClearObject");
        page->ClearObject();
        Doing("releasing a page");
        page.Reset();
        Pump();
        ++cycles;
    }
    fire.stop = true;
    crew.JoinOrReportDeadlock(30 + c.seconds);
    hostWindow.Destroy();
    fire.outputs.Report(c.result, "samples out of bounds");
    if (presses > 0 && arrived == 0)
        c.result.Fail(Format("none of %ld key presses moved a slider", presses));
    c.result.Figure(
        Format("%ld pages shown and destroyed, %ld of %ld key presses moved a slider, %ld notices, "
               "%ld buffers",
               cycles, arrived, presses, site.notices, fire.buffers.load()));
}

}  // namespace vemra::validate
