// The three-band distortion's entry: what one stream keeps from buffer to buffer, and the call
// that processes a buffer. A state-variable filter splits each sample into low, band and high
// parts; each part is scaled, bent by a power curve and clipped to +-1; the three are summed and
// scaled. PlainKernel.h defines it, to the bit at its rounding points: samples, parameters, pi,
// the coefficient and the filter memory are floats, everything else is double. A session runs
// the fast pass (fast/KernelPass.h), which gives the plain kernel's bits at a fraction of its
// cost.
// Portable: no Windows header. The caller holds the effect's lock around Process.
#pragma once

#include <cstdint>

#include "EffectState.h"
#include "InstructionSet.h"
#include "KernelSettings.h"
#include "PlainKernel.h"
#include "StreamFormat.h"

namespace vemra {

// What a stream keeps beside its filter memory (FilterState, which the caller owns): the code
// that runs it, chosen when the session is made (so the CPU check's one guarded static runs
// there, not on the audio thread), the pi and the coefficient rule it runs with (KernelSettings.h:
// the defined coefficient unless a face running at any rate asks for the stable one), the
// settings derived from the last buffer's parameters (the coefficient's sine and the bands'
// curves are a good part of what a short buffer costs besides its samples; they are derived
// again wherever the parameters, the sample rate or pi differ from the last buffer's in any
// bit) and what the fast pass counted. Keep one per stream, guarded as its FilterState is.
class StreamSession {
public:
    // [any thread] Asks the CPU on the first call of the process.
    explicit StreamSession(InstructionSet requested = InstructionSet::Auto,
                           CoefficientRule rule = CoefficientRule::AsDefined, float pi = kPi)
        : set_(InstructionSetFor(requested)), rule_(rule), pi_(pi) {}

    // [audio thread] Processes `frames` frames in place with the filter memory `filter`: mono
    // when format.nChannels is 1, interleaved stereo otherwise (the first 2 x frames floats,
    // whatever the channel count). Touches neither the buffer nor the filter memory for
    // frames <= 0 or a format it cannot process (IsProcessableFormat: not 32-bit samples, no
    // channel, no rate). Computes in the fixed floating-point environment (FixedFloatingPoint.h)
    // and gives the caller's back exactly, so the bits are the same on every thread and no
    // exception reaches the caller. Always returns 1. Allocates nothing; takes no lock.
    int Process(const EffectState& params, const StreamFormat& format, FilterState& filter,
                float* samples, std::int32_t frames);

    // The code this stream runs on: Plain, Baseline, Avx2 or Avx512.
    InstructionSet Choice() const { return set_; }
    CoefficientRule Rule() const { return rule_; }
    // Samples whose shaping needed pow itself, added up over the buffers.
    std::uint64_t Fallbacks() const { return fallbacks_; }
    // Groups whose filter guesses missed and were taken again by the plain step.
    std::uint64_t Retries() const { return retries_; }

    // [audio thread] The settings for these inputs, derived in the fixed floating-point
    // environment (Process sets it). Allocates nothing.
    const KernelSettings& SettingsFor(const EffectState& params, std::uint32_t sampleRate,
                                      float pi);
private:
    InstructionSet set_;
    CoefficientRule rule_;
    float pi_;
    std::uint64_t fallbacks_ = 0;
    std::uint64_t retries_ = 0;
    bool settingsValid_ = false;
    std::uint32_t sampleRate_ = 0;
    float settingsPi_ = 0;
    KernelSettings settings_{};
};

}  // namespace vemra
