// What an LV2 instance runs at an anti-aliasing setting other than off (core/alias/AliasProcessor.h),
// and the delay that keeps its bypass aligned: the dry signal of the bypass crossfade lags by the
// setting's latency too, so that fading between the two makes no step. A new setting starts
// the oversampling and the dry delay from silence (the instance crossfades from the setting left).
// Portable: no LV2 header.
#pragma once

#include <cstdint>

#include "AliasProcessor.h"

namespace vemra::lv2 {

class AliasedPath {
public:
    alias::AliasSetting Setting() const { return processor_.Setting(); }
    bool On() const { return Setting() != alias::AliasSetting::Off; }
    std::uint32_t Latency() const { return alias::InfoOf(Setting()).latency; }

    // [audio thread] The setting of the port's value; from silence where it changes.
    void Choose(float portValue);
    // [audio thread] A new stream: every history silent.
    void Reset();

    // [audio thread] `frames` frames in place (interleaved when `channels` is 2) with these
    // parameters and coefficient, at the setting (On()).
    void Process(const EffectState& params, float f, FilterState& filter, float* samples,
                 std::uint32_t frames, std::uint32_t channels) {
        processor_.Process(params, f, filter, samples, frames, channels == 2);
    }

    // [audio thread] The dry signal delayed by Latency() frames, in place; every chunk goes
    // through here while a setting has latency, so that a bypass finds the delay filled.
    void DelayDry(float* samples, std::uint32_t frames, std::uint32_t channels);

private:
    alias::AliasProcessor processor_;
    float dry_[2 * alias::kMostAliasLatency] = {};  // a ring of Latency() frames
    std::uint32_t at_ = 0;
};

}  // namespace vemra::lv2
