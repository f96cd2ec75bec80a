// The three-band distortion with its aliasing held down: the filter step and the band values
// exactly as the core defines them (PlainKernel.h: the same filter, its coefficient and its
// bits), then each band value taken up to 2, 4 or 8 times the rate by halfband stages
// (Halfband.h), shaped there by the curve's mean over each step (CurveMean.h), the three shaped
// bands summed and brought back down by the same stages, and scaled by the output gain. Only
// the shapers run at the higher rate: they alone make the harmonics that fold back, and running
// the filter there would change its coefficient and its bits for nothing. Off is the plain
// kernel itself, the core's bits (callers that are off run a StreamSession instead,
// which gives them faster).
//
// The output lags the input by InfoOf(setting).latency frames (the stages' delays, padded to
// whole frames) and half a sample of the shapers' rate more (the mean's; not padded). The state
// carries every sample's history across calls, so how a stream is cut into calls changes no
// bit; parameters may change from one call to the next, down to a call per frame.
// Portable: no Windows header.
#pragma once

#include <cstddef>

#include "AliasSetting.h"
#include "CurveMean.h"
#include "StreamSession.h"
#include "EffectState.h"
#include "Halfband.h"

namespace vemra::alias {

class AliasProcessor {
public:
    explicit AliasProcessor(AliasSetting setting = AliasSetting::Off) : setting_(setting) {}

    AliasSetting Setting() const { return setting_; }
    // [audio thread] Another setting, from silence: the stages' histories cleared.
    void ChangeSetting(AliasSetting setting);
    // [audio thread] The stages' histories cleared (the filter memory is the caller's).
    void Reset();

    // [audio thread] `frames` frames in place, interleaved stereo when `stereo`, with these
    // parameters and filter coefficient f throughout; `filter` is the stream's memory. Sets the
    // fixed floating-point environment itself (FixedFloatingPoint.h). Allocates nothing, locks
    // nothing.
    void Process(const EffectState& params, float f, FilterState& filter, float* samples,
                 std::size_t frames, bool stereo);

private:
    // One channel's histories: three bands' way up, the sum's way down, the curves' last steps.
    struct Channel {
        HalfbandUp<kStage1> up1[3];
        HalfbandUp<kStage2> up2[3];
        HalfbandUp<kStage3> up3[3];
        HalfbandDown<kStage1> down1;
        HalfbandDown<kStage2> down2;
        HalfbandDown<kStage3> down3;
        double pad = 0;  // the one sample that makes the delay whole (Pad below)
        CurveMean mean[3];
    };
    friend void ProcessAliased(AliasProcessor&, const EffectState&, float, FilterState&, float*,
                               std::size_t, bool);
    double Sample(Channel& channel, const double (&bands)[3], const Curve (&curves)[3]);

    AliasSetting setting_;
    Channel channels_[2];
};

}  // namespace vemra::alias
