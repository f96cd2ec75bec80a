// VemraKalidor held to its definition: the portable core computes its samples, the parameter
// list gives its record, the editor's mapping its page's numbers.
#include "VemraKalidorReference.h"

#include <windows.h>
#include <commctrl.h>

#include "ClassIds.h"
#include "ControlMapping.h"
#include "StreamSession.h"
#include "EditorLikeState.h"
#include "EffectState.h"
#include "FloatHeader.h"
#include "ParamAccess.h"

namespace vemra::validate {

namespace {

// The buffer gets its full size first, because SaveEffectState writes into the memory it is
// handed.
std::vector<unsigned char> RecordOf(const EffectState& state) {
    std::vector<unsigned char> record(kEffectStateSize);
    SaveEffectState(state, record.data(), record.size());
    return record;
}

// The core run as a stream: the filter memory and the session live as long as the model, so each
// buffer continues from the one before it. Loading a record or setting a format replaces only that
// member and leaves the filter memory as it was.
class CoreModel : public EffectModel {
public:
    void LoadState(const std::vector<unsigned char>& record) override {
        LoadEffectState(state_, record.data(), record.size());
    }
    void SetFormat(const WAVEFORMATEX& header) override { format_ = StreamFormatOf(header); }
    void Process(float* samples, long frames) override {
        session_.Process(state_, format_, filter_, samples, frames);
    }

private:
    EffectState state_ = DefaultEffectState();
    StreamFormat format_{};
    FilterState filter_{};
    StreamSession session_;
};

class VemraKalidorReference : public Reference {
public:
    const char* Name() const override { return "VemraKalidor"; }
    long StateSize() const override { return static_cast<long>(kEffectStateSize); }
    std::vector<unsigned char> DefaultRecord() const override {
        return RecordOf(DefaultEffectState());
    }
    std::vector<unsigned char> EditorRecord(Random& random) const override {
        return RecordOf(EditorLikeState(random));
    }
    std::vector<unsigned char> OffGridRecord(Random& random) const override {
        EffectState state = EditorLikeState(random);
        // These three replace whatever was drawn. EditorLikeState draws only whole exponents from
        // 1 to 30, so 2.5, 7.25 and 0.5 are values it cannot give; the other fields stay as drawn.
        state.LowDist = 2.5f;
        state.MidDist = 7.25f;
        state.HighDist = 0.5f;
        return RecordOf(state);
    }
    LONG FormatAnswer(const WAVEFORMATEX& header) const override {
        return IsAcceptedFormat(StreamFormatOf(header)) ? 1 : 0;
    }
    std::unique_ptr<EffectModel> NewModel() const override { return std::make_unique<CoreModel>(); }
    bool OwnFloatingPointState() const override { return true; }
    // The page writes gains of at most +24 dB.
    float LargestPageGain() const override { return static_cast<float>(StepGain(48)); }
    // Reads each slider's position from the live page, maps it to a value by the row's rule and
    // compares that with the field the row names. So `fields` is indexed by parameter, not by
    // slider row, and must reach every row's Parameter. A mismatch does not end the loop: every
    // slider that disagrees adds its own failure.
    void JudgeApplied(CheckResult& result, HWND page, const std::uint32_t* fields) const override {
        for (const SliderRow& row : kSliders) {
            const int position =
                static_cast<int>(SendDlgItemMessageA(page, row.SliderId, TBM_GETPOS, 0, 0));
            // Compared as bit patterns, so a value off by one last place already fails.
            const std::uint32_t wanted = BitsOf(ReadSlider(row.Rule, position).Value);
            if (fields[row.Parameter] != wanted)
                result.Fail(Format("after Apply, %s is 0x%08lx; slider %d at %d gives 0x%08lx",
                                   ParameterName(row.Parameter),
                                   static_cast<unsigned long>(fields[row.Parameter]), row.SliderId,
                                   position, static_cast<unsigned long>(wanted)));
        }
    }
};

}  // namespace

const Reference* VemraKalidorReferenceFor(const Target& target) {
    // One object serves every caller and is built on the first call, so the pointer stays good
    // after the function returns and nobody frees it.
    static const VemraKalidorReference reference;
    return IsEqualGUID(target.effectClass(), CLSID_DistortionEffect) ? &reference : nullptr;
}

}  // namespace vemra::validate
