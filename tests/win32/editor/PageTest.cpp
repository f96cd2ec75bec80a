// The editor page through IEffectPage, embedded in a host window of the test's own, on a real
// effect from the DLL or on a recording stand-in where the order of calls is the point.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "CWnd.h"
#include "ControlMapping.h"
#include "EditorTestSupport.h"
#include "SlotCall.h"

namespace vemra::test {
namespace {

using vemra::FindSlider;
using vemra::FormatLabel;
using vemra::ReadSlider;
using vemra::SetSlider;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The field of a slider's parameter.
float& FieldOf(EffectState& state, int sliderId) {
    return state.*kEffectParameterFields[FindSlider(sliderId)->Parameter];
}

void ExpectSameState(const EffectState& expected, const EffectState& actual, const char* what) {
    for (int i = 0; i < kEffectParameterCount; ++i)
        EXPECT_BITS(RecordValues(expected)[i], RecordValues(actual)[i])
            << what << ": " << kEffectParameterNames[i];
}

// What the host calls in the page from its own thread's floating-point state: a scroll message
// as its message loop dispatches one, or an operation of IEffectPage.
struct ScrollCall {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
void SendScroll(void* call) {
    const ScrollCall& c = *static_cast<const ScrollCall*>(call);
    SendMessageA(c.window, c.message, c.wParam, c.lParam);
}
struct OperationCall {
    IEffectPage* page;
    LONG (STDMETHODCALLTYPE IEffectPage::*operation)();
    LONG result;
};
void CallOperation(void* call) {
    OperationCall& c = *static_cast<OperationCall*>(call);
    c.result = (c.page->*c.operation)();
}

class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        page = NewPage();
        ASSERT_TRUE(page);
    }
    void TearDown() override {
        if (page) {
            page->DestroyPageWindow();
            page->ClearObject();
        }
        page.Reset();
    }

    // Binds, gives the site, creates the window inside the host's: what a host does first.
    HWND Open(IUnknown* object) {
        if (object) {
            EXPECT_EQ(1, page->SetObject(object)) << "SetObject";
        }
        EXPECT_EQ(1, page->SetSite(&site));
        window = page->CreatePageWindow(host.get());
        EXPECT_NE(nullptr, window) << "CreatePageWindow";
        return window;
    }

    std::vector<std::string> Labels() const {
        std::vector<std::string> texts;
        for (int id : kLabelIds) texts.push_back(TextOf(window, id));
        return texts;
    }
    std::vector<int> Positions() const {
        std::vector<int> positions;
        for (int id : kSliderIds) positions.push_back(PositionOf(window, id));
        return positions;
    }

    // Moves the slider to p and sends the page the scroll message that its trackbar would, from
    // the host's floating-point state where one is given: the label and the value written must
    // be the rule's, and the host's registers as they were.
    ::testing::AssertionResult ScrollGivesTheRule(const SliderRow& s, int p,
                                                  const HostFloatingPoint* host = nullptr) {
        SetPosition(window, s.SliderId, p);
        ScrollCall call{window, UINT(s.Vertical ? WM_VSCROLL : WM_HSCROLL),
                        MAKEWPARAM(TB_THUMBPOSITION, p),
                        reinterpret_cast<LPARAM>(GetDlgItem(window, s.SliderId))};
        const std::string where =
            "slider " + std::to_string(s.SliderId) + ", position " + std::to_string(p) + ": ";
        if (host) {
            const std::string changed = ChangedState(*host, CallInState(*host, SendScroll, &call));
            if (!changed.empty())
                return ::testing::AssertionFailure() << where << "left " << changed;
        } else {
            SendScroll(&call);
        }
        const SliderReading r = ReadSlider(s.Rule, p);
        const std::string label = TextOf(window, s.LabelId);
        if (label != FormatLabel(r.Label))
            return ::testing::AssertionFailure()
                   << where << "label \"" << label << "\", expected \"" << FormatLabel(r.Label)
                   << "\"";
        const float written = FieldOf(fake.values, s.SliderId);
        if (Bits(written) != Bits(r.Value))
            return ::testing::AssertionFailure()
                   << where << "wrote " << Show(written) << ", expected " << Show(r.Value);
        return ::testing::AssertionSuccess();
    }

    HostWindow host;
    CountingSite site;
    FakeParams fake;  // outlives the page
    ComRef<IEffectPage> page;
    HWND window = nullptr;
};

// A state that no slider position gives: every value lies between two positions or outside a
// range, so that a rewrite from the sliders shows.
EffectState OffGridState() {
    EffectState s;
    s.Frequency = 440.5f;
    s.QWidth = 0.75f;
    s.LowGain = 0.75f;
    s.MidGain = 1.0f;
    s.HighGain = 3.0f;
    s.LowDist = 2.5f;
    s.MidDist = 7.9f;
    s.HighDist = 45.0f;
    s.OutGain = 0.3f;
    return s;
}

// ---- Creation ------------------------------------------------------------------------------

TEST_F(PageTest, WindowIsAChildWithRangesSetAndLabelsReadStatic) {
    ComRef<IInPlaceEffect> effect = NewEffect();
    ASSERT_TRUE(Open(effect.get()));
    EXPECT_EQ(host.get(), GetParent(window));
    EXPECT_TRUE(GetWindowLongA(window, GWL_STYLE) & WS_CHILD);
    EXPECT_FALSE(IsWindowVisible(window)) << "the template has no WS_VISIBLE; the host shows it";
    for (int id : kSliderIds) {
        const SliderRow& s = *FindSlider(id);
        EXPECT_EQ(s.Minimum, SendDlgItemMessageA(window, id, TBM_GETRANGEMIN, 0, 0))
            << "slider " << id;
        EXPECT_EQ(s.Maximum, SendDlgItemMessageA(window, id, TBM_GETRANGEMAX, 0, 0))
            << "slider " << id;
    }
    for (int id : kLabelIds) EXPECT_EQ("Static", TextOf(window, id)) << "label " << id;
    EXPECT_EQ(0, site.notices);
}

// ---- Refresh: the effect's values into the sliders (the inverse rule) -----------------------

TEST_F(PageTest, RefreshShowsEveryParameterAndChangesNothing) {
    ComRef<IInPlaceEffect> effect = NewEffect();
    ASSERT_TRUE(Open(effect.get()));
    struct Shown {
        int slider;
        int position;
        const char* label;
    };
    struct Case {
        EffectState state;
        Shown shown[kEffectParameterCount];
    };
    EffectState edge = OffGridState();
    edge.Frequency = 440.9f;
    edge.LowGain = 0.5f;
    edge.MidGain = kNaN;
    edge.HighGain = 100.0f;
    edge.LowDist = 2.9f;
    edge.MidDist = 0.5f;
    edge.OutGain = 1.0f;
    const Case cases[] = {
        {DefaultEffectState(),
         {{1000, 100, "100"},
          {1001, 1, "0.1"},
          {1002, -144, "0 dB"},
          {1003, 30, "1"},
          {1004, -144, "0 dB"},
          {1005, 30, "1"},
          {1006, -144, "0 dB"},
          {1007, 30, "1"},
          {1008, 0, "0 dB"}}},
        {edge,
         {{1000, 440, "440"},
          {1001, 7, "0.75"},
          {1002, -132, "-6 dB"},
          {1003, 29, "2"},
          {1004, 48, "-96 dB"},
          {1005, 30, "1"},
          {1006, -192, "24 dB"},
          {1007, 1, "30"},
          {1008, 0, "0 dB"}}},
    };
    for (const Case& c : cases) {
        LoadState(effect.get(), c.state);
        EXPECT_EQ(1, page->Refresh());
        for (const Shown& s : c.shown) {
            EXPECT_EQ(s.position, PositionOf(window, s.slider)) << "slider " << s.slider;
            EXPECT_EQ(s.label, TextOf(window, FindSlider(s.slider)->LabelId))
                << "slider " << s.slider;
        }
        ExpectSameState(c.state, SavedState(effect.get()), "after Refresh");
    }
    EXPECT_EQ(0, site.notices) << "Refresh tells the site nothing";
}

TEST_F(PageTest, RefreshReadsInRecordOrderAndStopsAtTheFirstFailure) {
    ASSERT_TRUE(Open(fake.Unknown()));
    fake.calls.clear();
    EXPECT_EQ(1, page->Refresh());
    EXPECT_EQ(Named("get_", {"Frequency", "QWidth", "LowGain", "MidGain", "HighGain", "LowDist",
                             "MidDist", "HighDist", "OutGain"}),
              fake.calls);

    // A fresh page whose MidGain read fails: nothing shown, nothing moved.
    ASSERT_NE(0, page->DestroyPageWindow());
    ASSERT_TRUE(Open(nullptr));
    const std::vector<int> before = Positions();
    fake.failingRead = 3;
    fake.calls.clear();
    EXPECT_EQ(0, page->Refresh());
    EXPECT_EQ(Named("get_", {"Frequency", "QWidth", "LowGain", "MidGain"}), fake.calls);
    EXPECT_EQ(before, Positions());
    for (const std::string& label : Labels()) EXPECT_EQ("Static", label);
}

TEST_F(PageTest, BeforeTheWindowRefreshReadsNothingAndActivateStillNotifies) {
    ASSERT_EQ(1, page->SetObject(fake.Unknown()));
    fake.calls.clear();
    EXPECT_EQ(1, page->Refresh());
    EXPECT_EQ(1, page->Activate());
    EXPECT_TRUE(fake.Reads().empty()) << "read " << fake.Reads().size() << " parameters";
    EXPECT_EQ(1, fake.activates);
    EXPECT_EQ(page.get(), fake.lastPage);
}

// ---- Scroll messages: the sliders into the effect (the forward rule) -----------------------

struct KeyCase {
    int slider;
    WPARAM key;
    int step;  // how the trackbar moves on that key
};

TEST_F(PageTest, AKeyOnASliderRewritesItsOrientationAndNotifiesOncePerScrollMessage) {
    ComRef<IInPlaceEffect> effect = NewEffect();
    ASSERT_TRUE(Open(effect.get()));
    const KeyCase cases[] = {
        {1004, VK_UP, -1},
        {1007, VK_DOWN, +1},
        {1000, VK_RIGHT, +1},
        {1008, VK_LEFT, -1},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE("slider " + std::to_string(c.slider));
        const EffectState start = OffGridState();
        LoadState(effect.get(), start);
        ASSERT_EQ(1, page->Refresh());
        const std::vector<std::string> shown = Labels();
        const int notices = site.notices;

        const bool vertical = FindSlider(c.slider)->Vertical;
        PressKey(window, c.slider, c.key);
        EXPECT_EQ(notices + 1, site.notices) << "NotifyChange on the key going down";

        EffectState expected = start;
        for (int i = 0; i < kEffectParameterCount; ++i) {
            const SliderRow& s = kSliders[i];
            int position = SetSlider(s.Rule, FieldOf(expected, s.SliderId)).Position;
            if (s.SliderId == c.slider) position += c.step;
            EXPECT_EQ(position, PositionOf(window, s.SliderId)) << "slider " << s.SliderId;
            if (s.Vertical != vertical) {
                EXPECT_EQ(shown[i], TextOf(window, s.LabelId)) << "label of " << s.SliderId;
                continue;
            }
            FieldOf(expected, s.SliderId) = ReadSlider(s.Rule, position).Value;
            EXPECT_EQ(FormatLabel(ReadSlider(s.Rule, position).Label), TextOf(window, s.LabelId))
                << "label of " << s.SliderId;
        }
        ExpectSameState(expected, SavedState(effect.get()), "after the key");

        // The key coming up ends the track: another scroll message, another notice.
        SendDlgItemMessageA(window, c.slider, WM_KEYUP, c.key, 0);
        EXPECT_EQ(notices + 2, site.notices) << "NotifyChange on the key coming up";
        ExpectSameState(expected, SavedState(effect.get()), "after the key came up");
    }
}

TEST_F(PageTest, ScrollMessagesWriteTheirOrientationInOrder) {
    ASSERT_TRUE(Open(fake.Unknown()));
    ASSERT_EQ(1, page->Refresh());  // off the ends, so that the keys move the sliders
    fake.calls.clear();
    PressKey(window, 1005, VK_UP);
    EXPECT_EQ(Named("put_", {"LowGain", "MidGain", "HighGain", "LowDist", "MidDist", "HighDist"}),
              fake.calls);
    fake.calls.clear();
    PressKey(window, 1001, VK_RIGHT);
    EXPECT_EQ(Named("put_", {"Frequency", "QWidth", "OutGain"}), fake.calls);
}

// Every position of every slider through the page (the frequency's 5801 in a stride, with both
// ends): the value written and the label the Windows C runtime prints for it, against the rule.
TEST_F(PageTest, EveryPositionWritesTheRuleAndItsLabel) {
    ASSERT_TRUE(Open(fake.Unknown()));
    for (const SliderRow& s : kSliders) {
        const int stride = s.Rule == vemra::SliderRule::Frequency ? 29 : 1;  // 5800 = 29 x 200
        for (int p = s.Minimum; p <= s.Maximum; p += stride) ASSERT_TRUE(ScrollGivesTheRule(s, p));
    }
}

// Each half-decibel step's gain read back through Refresh: position and label.
TEST_F(PageTest, EveryGainStepReadsBackThroughRefresh) {
    ASSERT_TRUE(Open(fake.Unknown()));
    for (int step = -192; step <= 48; ++step) {
        const float gain = ReadSlider(vemra::SliderRule::OutGain, step).Value;
        fake.values.MidGain = gain;
        fake.values.OutGain = gain;
        ASSERT_EQ(1, page->Refresh());
        const SliderSetting band = SetSlider(vemra::SliderRule::BandGain, gain);
        const SliderSetting out = SetSlider(vemra::SliderRule::OutGain, gain);
        ASSERT_EQ(band.Position, PositionOf(window, 1004)) << "step " << step;
        ASSERT_EQ(FormatLabel(band.Label), TextOf(window, 1013)) << "step " << step;
        ASSERT_EQ(out.Position, PositionOf(window, 1008)) << "step " << step;
        ASSERT_EQ(FormatLabel(out.Label), TextOf(window, 1017)) << "step " << step;
    }
}

// ---- Apply and Revert ----------------------------------------------------------------------

TEST_F(PageTest, ApplyWritesInItsOrderThenSnapshotsAndSetsNoLabel) {
    ASSERT_TRUE(Open(fake.Unknown()));
    const int positions[kEffectParameterCount] = {2500, 13, -150, 12, -100,
                                                  3,    0,  30,   20};  // control order
    for (int i = 0; i < kEffectParameterCount; ++i)
        SetPosition(window, kSliderIds[i], positions[i]);
    fake.calls.clear();
    EXPECT_EQ(1, page->Apply());
    const std::vector<const char*> order = {"Frequency", "QWidth",   "LowGain",
                                            "MidGain",   "HighGain", "OutGain",
                                            "LowDist",   "MidDist",  "HighDist"};
    std::vector<std::string> expected;
    for (const char* n : order) expected.push_back(std::string("put_") + n);
    for (const char* n : order) expected.push_back(std::string("get_") + n);
    EXPECT_EQ(expected, fake.calls);
    for (int i = 0; i < kEffectParameterCount; ++i) {
        const SliderRow& s = kSliders[i];
        EXPECT_BITS(ReadSlider(s.Rule, positions[i]).Value, FieldOf(fake.values, s.SliderId))
            << "slider " << s.SliderId;
    }
    for (const std::string& label : Labels()) EXPECT_EQ("Static", label);
    EXPECT_EQ(0, site.notices) << "Apply tells the site nothing";
}

TEST_F(PageTest, RevertWritesTheSnapshotBackAndLeavesTheSliders) {
    ComRef<IInPlaceEffect> effect = NewEffect();
    const EffectState bound = OffGridState();
    LoadState(effect.get(), bound);
    ASSERT_TRUE(Open(effect.get()));  // the snapshot is taken here
    ASSERT_EQ(1, page->Refresh());
    PressKey(window, 1002, VK_UP);
    PressKey(window, 1001, VK_RIGHT);
    const std::vector<int> edited = Positions();
    const std::vector<std::string> editedLabels = Labels();
    const int notices = site.notices;

    EXPECT_EQ(1, page->Revert());
    ExpectSameState(bound, SavedState(effect.get()), "after Revert");
    EXPECT_EQ(edited, Positions()) << "the sliders keep the edited positions";
    EXPECT_EQ(editedLabels, Labels());
    EXPECT_EQ(notices, site.notices) << "Revert tells the site nothing";

    ASSERT_EQ(1, page->Refresh());
    EXPECT_EQ(SetSlider(vemra::SliderRule::BandGain, bound.LowGain).Position,
              PositionOf(window, 1002));

    // Apply moves the snapshot point: Revert now returns to what Apply wrote.
    PressKey(window, 1006, VK_UP);
    ASSERT_EQ(1, page->Apply());
    const EffectState applied = SavedState(effect.get());
    PressKey(window, 1006, VK_UP);
    PressKey(window, 1000, VK_RIGHT);
    ASSERT_EQ(1, page->Revert());
    ExpectSameState(applied, SavedState(effect.get()), "after Apply and Revert");
}

TEST_F(PageTest, RevertAndActivateNotifyOnlyOnAnExactYes) {
    struct Case {
        HRESULT answer;
        int notices;
    };
    for (const Case c : {Case{S_OK, 1}, Case{E_NOINTERFACE, 0}, Case{S_FALSE, 0}}) {
        FakeParams other;
        other.editNotifyAnswer = c.answer;
        ASSERT_EQ(1, page->SetObject(other.Unknown()));
        EXPECT_EQ(1, page->Activate());
        EXPECT_EQ(1, page->Revert());
        EXPECT_EQ(c.notices, other.activates) << "answer " << std::hex << c.answer;
        EXPECT_EQ(c.notices, other.reverts) << "answer " << std::hex << c.answer;
        if (c.notices) {
            EXPECT_EQ(page.get(), other.lastPage);
        }
        // Revert wrote the snapshot all the same.
        EXPECT_EQ(9u, other.Writes().size()) << "answer " << std::hex << c.answer;
        page->ClearObject();
        // A success code other than S_OK is no answer, but it still handed out a reference.
        EXPECT_EQ(0, other.refs) << "answer " << std::hex << c.answer
                                 << ": every reference given back";
    }
}

// ---- Binding -------------------------------------------------------------------------------

TEST_F(PageTest, SetObjectWithNullKeepsTheBindingAndTheSnapshot) {
    const EffectState bound = OffGridState();
    fake.values = bound;
    ASSERT_EQ(1, page->SetObject(fake.Unknown()));
    EXPECT_EQ(1, fake.refs);
    EXPECT_EQ(0, page->SetObject(nullptr));
    EXPECT_EQ(1, fake.refs) << "still bound";
    fake.values = DefaultEffectState();
    EXPECT_EQ(1, page->Revert());
    ExpectSameState(bound, fake.values, "Revert after SetObject(null)");
}

TEST_F(PageTest, BindingAnotherObjectReleasesTheFirst) {
    FakeParams second;
    ASSERT_EQ(1, page->SetObject(fake.Unknown()));
    ASSERT_EQ(1, page->SetObject(second.Unknown()));
    EXPECT_EQ(0, fake.refs);
    EXPECT_EQ(1, second.refs);

    // An object without IDistortionParams: refused, and the one before is already gone.
    ComRef<IEffectPage> otherPage = NewPage();
    EXPECT_EQ(0, page->SetObject(otherPage.get()));
    EXPECT_EQ(0, second.refs);
    EXPECT_EQ(1u, CountOf(otherPage.get())) << "the refused object keeps no reference from us";

    EXPECT_EQ(1, page->ClearObject());
    EXPECT_EQ(1, page->ClearObject()) << "clearing twice is harmless";
}

TEST_F(PageTest, ReleasingThePageReleasesTheObjectStillBound) {
    ComRef<IInPlaceEffect> effect = NewEffect();
    const ULONG alone = CountOf(effect.get());
    ASSERT_EQ(1, page->SetObject(effect.get()));
    EXPECT_EQ(alone + 1, CountOf(effect.get()));
    ASSERT_TRUE(Open(nullptr));
    page.Reset();  // the last reference: the page and its window go
    EXPECT_EQ(alone, CountOf(effect.get())) << "the page's reference on the effect";
    EXPECT_FALSE(IsWindow(window)) << "the page's window";
}

// ---- The host's floating-point state -----------------------------------------------------

// The mapping's numbers through the page in every host state: 10^x and log10 of the gains,
// the clamps and the "%g" texts, as the mapping gives them in the state our programs start in
// (its own tests hold it to the reference numbers), and the host's registers back as they were
// after every message and operation.
TEST_F(PageTest, EveryHostStateGetsTheMappingsNumbersAndItsRegistersBack) {
    ASSERT_TRUE(Open(fake.Unknown()));
    // The gains of the steps whose read-back is worth a look: some come back one step toward 0.
    const auto gain = [](int step) { return ReadSlider(vemra::SliderRule::OutGain, step).Value; };
    EffectState steps = DefaultEffectState();
    steps.LowGain = gain(-8);
    steps.MidGain = gain(12);
    steps.HighGain = gain(1);
    steps.OutGain = gain(-40);
    EffectState ends = OffGridState();
    ends.LowGain = gain(-191);
    ends.MidGain = gain(-192);
    ends.HighGain = gain(48);
    ends.OutGain = 0.5f;
    EffectState odd = OffGridState();
    odd.Frequency = kNaN;
    odd.QWidth = 0.05f;
    odd.MidGain = 0.0f;
    odd.HighGain = 100.0f;
    odd.LowDist = 2.9f;
    const EffectState shown[] = {DefaultEffectState(), steps, ends, odd};
    // Positions of each rule, with the steps of the reference numbers (EveryPositionWrites...
    // takes every position, in the state our programs start in).
    struct Sweep {
        int slider;
        std::vector<int> positions;
    };
    const Sweep sweeps[] = {
        {1000, {100, 440, 5900}},
        {1001, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {1008, {-192, -191, -40, -12, -8, -6, 0, 1, 12, 40, 48}},
        {1004, {48, 47, -136, -144, -145, -156, -192}},  // steps -192, -191, -8, 0, 1, 12, 48
        {1007, {1, 28, 30}},
    };

    for (const HostFloatingPoint& host : HostFloatingPointStates()) {
        SCOPED_TRACE(host.name);
        for (const Sweep& sweep : sweeps) {
            const SliderRow& s = *FindSlider(sweep.slider);
            for (int p : sweep.positions) ASSERT_TRUE(ScrollGivesTheRule(s, p, &host));
        }
        for (const EffectState& state : shown) {
            fake.values = state;
            OperationCall refresh{page.get(), &IEffectPage::Refresh, 0};
            ASSERT_EQ("", ChangedState(host, CallInState(host, CallOperation, &refresh)))
                << "Refresh";
            ASSERT_EQ(1, refresh.result);
            for (const SliderRow& s : kSliders) {
                const SliderSetting want = SetSlider(s.Rule, FieldOf(fake.values, s.SliderId));
                ASSERT_EQ(want.Position, PositionOf(window, s.SliderId)) << "slider " << s.SliderId;
                ASSERT_EQ(FormatLabel(want.Label), TextOf(window, s.LabelId))
                    << "slider " << s.SliderId;
            }
        }
        // Apply writes what the positions give: here those that the last Refresh chose.
        OperationCall apply{page.get(), &IEffectPage::Apply, 0};
        ASSERT_EQ("", ChangedState(host, CallInState(host, CallOperation, &apply))) << "Apply";
        for (const SliderRow& s : kSliders)
            EXPECT_BITS(ReadSlider(s.Rule, PositionOf(window, s.SliderId)).Value,
                        FieldOf(fake.values, s.SliderId))
                << "slider " << s.SliderId;
    }
}

// ---- Without an object, a site or a window ---------------------------------------------------

TEST_F(PageTest, WithNothingBoundEveryOperationStillAnswers) {
    ASSERT_TRUE(Open(nullptr));
    EXPECT_EQ(1, page->Activate());
    EXPECT_EQ(1, page->Revert());
    EXPECT_EQ(1, page->Apply());
    EXPECT_EQ(0, page->Refresh()) << "no object to read";
    SetPosition(window, 1004, -144);
    PressKey(window, 1004, VK_UP);
    EXPECT_EQ(1, site.notices);
    EXPECT_EQ("0.5 dB", TextOf(window, 1013)) << "the label still follows the slider";

    ASSERT_EQ(1, page->SetSite(nullptr));
    SetPosition(window, 1000, 440);
    PressKey(window, 1000, VK_RIGHT);  // no site to tell
    EXPECT_EQ("441", TextOf(window, 1009));
    EXPECT_EQ(1, site.notices);
}

TEST_F(PageTest, WithoutAWindowNoControlIsTouched) {
    ASSERT_TRUE(Open(fake.Unknown()));
    ASSERT_NE(0, page->DestroyPageWindow());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(0, page->DestroyPageWindow()) << "nothing left to destroy";

    fake.calls.clear();
    EXPECT_EQ(1, page->Refresh()) << "reads, and has nowhere to show";
    EXPECT_EQ(9u, fake.Reads().size());
    fake.values.Frequency = 1234.0f;
    fake.calls.clear();
    EXPECT_EQ(1, page->Apply()) << "no positions to write: the effect's values become the snapshot";
    EXPECT_TRUE(fake.Writes().empty());
    EXPECT_EQ(9u, fake.Reads().size());
    fake.values.Frequency = 99.0f;
    EXPECT_EQ(1, page->Revert());
    EXPECT_BITS(1234.0f, fake.values.Frequency);
}

TEST_F(PageTest, TheHostClosingItsWindowFirstLeavesThePageSafe) {
    ASSERT_TRUE(Open(fake.Unknown()));
    host.Destroy();  // takes the page's window with it
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(1, page->Refresh());
    EXPECT_EQ(1, page->Apply());
    EXPECT_EQ(0, page->DestroyPageWindow());
}

TEST_F(PageTest, CreatePageWindowRefusesWhatCannotHoldIt) {
    // The page is a child window: it needs a live parent.
    EXPECT_EQ(nullptr, page->CreatePageWindow(nullptr)) << "no parent";
    HostWindow gone;
    const HWND stale = gone.get();
    gone.Destroy();
    EXPECT_EQ(nullptr, page->CreatePageWindow(stale)) << "a parent that is gone";
    EXPECT_EQ(1, page->Refresh()) << "still no window: nothing initialised, nothing read";

    ASSERT_TRUE(Open(fake.Unknown()));
    EXPECT_EQ(nullptr, page->CreatePageWindow(host.get())) << "a second window";
    EXPECT_TRUE(IsWindow(window)) << "the first window stays";
}

TEST_F(PageTest, AHostMayLetThePageGoFromInsideNotifyChange) {
    ComRef<IInPlaceEffect> effect = NewEffect();
    const ULONG alone = CountOf(effect.get());
    ASSERT_TRUE(Open(effect.get()));
    IEffectPage* raw = page.get();
    raw->AddRef();
    page.Reset();  // the site's release below is the last
    site.onNotify = [&] { raw->Release(); };
    // Sent as the trackbar sends it, with no control's own code on the stack: a control that is
    // destroyed inside its own key handling is the host's trouble, not the page's.
    SendMessageA(window, WM_VSCROLL, MAKEWPARAM(TB_LINEUP, 0),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, 1004)));
    EXPECT_EQ(1, site.notices);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(alone, CountOf(effect.get()));
}

// ---- The table, slot by slot ----------------------------------------------------------------

// Each slot called by number with the argument words its table gives: the page must pop
// exactly those (a __stdcall callee that pops more or less corrupts the host's stack).
TEST_F(PageTest, EverySlotTakesItsArgumentSizes) {
    IEffectPage* raw = page.get();
    void* out = nullptr;
    struct Row {
        const char* name;
        int slot;
        std::vector<SlotWord> args;
        std::int32_t result;  // 0x7FFFFFFF: any nonzero value
    };
    const std::int32_t kNonzero = 0x7FFFFFFF;
    const Row rows[] = {
        {"QueryInterface", 0, {Word(&IID_IEffectPage), Word(&out)}, S_OK},
        {"AddRef", 1, {}, 3},
        {"Release", 2, {}, 2},
        {"SetObject", 3, {Word(fake.Unknown())}, 1},
        {"ClearObject", 4, {}, 1},
        {"SetObject", 3, {Word(fake.Unknown())}, 1},
        {"IgnoredRequest", 5, {1, 2, 3, 4}, 0},
        {"Refresh", 10, {}, 1},  // no window yet: skipped
        {"SetSite", 11, {Word(&site)}, 1},
        {"CreatePageWindow", 12, {Word(host.get())}, kNonzero},
        {"Activate", 6, {}, 1},
        {"Revert", 7, {}, 1},
        {"IgnoredNotice", 8, {5}, 1},
        {"Apply", 9, {}, 1},
        {"Refresh", 10, {}, 1},
        {"DestroyPageWindow", 13, {}, kNonzero},
    };
    for (const Row& row : rows) {
        const SlotCall call = CallSlot(raw, row.slot, row.args);
        EXPECT_EQ(0, call.stackDrift)
            << row.name << " (slot " << row.slot << ") popped the wrong size";
        if (row.result == kNonzero)
            EXPECT_NE(0, call.result) << row.name;
        else
            EXPECT_EQ(row.result, call.result) << row.name;
    }
    EXPECT_EQ(static_cast<void*>(raw), out);
    raw->Release();  // QueryInterface's reference
    EXPECT_EQ(1u, CountOf(raw));
}

// ---- Modal state ---------------------------------------------------------------------------

TEST_F(PageTest, ModalStateDisablesAndEnablesTheWindow) {
    ASSERT_TRUE(Open(fake.Unknown()));
    CWnd* owner = CWnd::FromHandlePermanent(window);
    ASSERT_NE(nullptr, owner) << "the page's window names its object";
    ASSERT_TRUE(IsWindowEnabled(window));
    owner->BeginModalState();
    EXPECT_FALSE(IsWindowEnabled(window));
    owner->EndModalState();
    EXPECT_TRUE(IsWindowEnabled(window));
}

// ---- Identity ------------------------------------------------------------------------------

TEST_F(PageTest, IdentityTableAndCount) {
    EXPECT_EQ(1u, CountOf(page.get()));
    for (REFIID iid : {IID_IUnknown, IID_IEffectPage, IID_IEffectPageAlias}) {
        void* out = nullptr;
        EXPECT_EQ(S_OK, page->QueryInterface(iid, &out));
        EXPECT_EQ(static_cast<void*>(page.get()), out);
        EXPECT_EQ(2u, CountOf(page.get()));
        static_cast<IUnknown*>(out)->Release();
    }
    for (REFIID iid : {IID_IDispatch, IID_IEditNotify, IID_IInPlaceEffect, IID_IDistortionParams,
                       IID_IClassFactory}) {
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(E_NOINTERFACE, page->QueryInterface(iid, &out));
        EXPECT_EQ(nullptr, out);
        EXPECT_EQ(1u, CountOf(page.get()));
    }
    // A host that gives no out pointer gets a refusal, not a crash, and the count stays.
    EXPECT_EQ(E_POINTER, page->QueryInterface(IID_IEffectPage, nullptr));
    EXPECT_EQ(E_POINTER, page->QueryInterface(IID_IDispatch, nullptr));
    EXPECT_EQ(1u, CountOf(page.get()));
    EXPECT_EQ(2u, page->AddRef());
    EXPECT_EQ(1u, page->Release());
    EXPECT_EQ(0, page->IgnoredRequest(1, 2, 3, 4));
    EXPECT_EQ(1, page->IgnoredNotice(5));

    ASSERT_EQ(1, page->SetObject(fake.Unknown()));
    IEffectPage* raw = page.get();
    raw->AddRef();
    page.Reset();
    EXPECT_EQ(0u, raw->Release()) << "Release from 1 destroys the page";
    EXPECT_EQ(0, fake.refs) << "and the page's reference on its object with it";
}

}  // namespace
}  // namespace vemra::test
