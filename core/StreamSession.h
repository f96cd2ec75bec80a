// The three-band distortion's one entry point, ProcessBuffer, and what one stream keeps beside
// it from buffer to buffer. A state-variable filter splits each sample into low, band and high
// parts; each part is scaled, bent by a power curve and clipped to +-1; the three are summed and
// scaled. PlainKernel.h defines it, to the bit at its rounding points: samples, parameters, pi,
// the coefficient and the filter memory are floats, everything else is double. ProcessBuffer
// runs the fast pass (KernelPass.h), which gives the plain kernel's bits at a fraction of its
// cost.
// Portable: no Windows header. The caller holds the effect's lock around ProcessBuffer.
#pragma once

#include <cstdint>

#include "EffectState.h"
#include "KernelSettings.h"
#include "StreamFormat.h"

namespace vemra {

// The filter's memory, carried from buffer to buffer. Index 0 is the left channel (and the
// mono stream), index 1 the right.
struct FilterState {
    float LowMemory[2];
    float BandMemory[2];
};
static_assert(sizeof(FilterState) == 16, "FilterState is four floats");

// Pi rounded to single precision, bits 0x40490FDB; it enters the filter coefficient.
constexpr float kPi = 3.14159274f;

// The kernel that processes a buffer. Auto: the fast pass on the best instruction set this CPU
// has: AVX-512 (64-bit x86 only), then AVX2 with FMA, then SSE2 (plain C++ vectors off x86).
// Avx2 stops at AVX2, Baseline takes SSE2. Plain: the definition itself, a sample at a time with
// pow for every band value, for the tests and the benchmark. All give the same bits.
enum class Kernel { Auto, Plain, Baseline, Avx2, Avx512 };

// [any thread] The kernel that a request runs on this CPU: Plain, Baseline, Avx2 or Avx512. The
// first call asks the CPU, behind a guarded static; later calls take no guard.
Kernel KernelFor(Kernel requested);

// What ProcessBuffer keeps for one stream, beside its FilterState: the kernel asked for, the
// settings derived from the last buffer's parameters (the coefficient's sine and the bands'
// curves are a good part of what a short buffer costs besides its samples; they are derived
// again wherever the parameters, the sample rate or pi differ from the last buffer's in any
// bit) and what the fast pass counted; and which coefficient the stream runs (KernelSettings.h:
// the defined one unless a face running at any rate asks for the stable one). Keep one per
// stream, guarded as its FilterState is.
class KernelSession {
public:
    explicit KernelSession(Kernel kernel = Kernel::Auto,
                           CoefficientRule rule = CoefficientRule::AsDefined)
        : kernel_(kernel), rule_(rule) {}

    Kernel RequestedKernel() const { return kernel_; }
    CoefficientRule Rule() const { return rule_; }
    // Samples whose shaping needed pow itself, added up over the buffers.
    std::uint64_t Fallbacks() const { return fallbacks_; }
    // Groups whose filter guesses missed and were taken again by the plain step.
    std::uint64_t Retries() const { return retries_; }

    // [audio thread] The settings for these inputs, derived in the fixed floating-point
    // environment (ProcessBuffer sets it). Allocates nothing.
    const KernelSettings& SettingsFor(const EffectState& params, std::uint32_t sampleRate,
                                      float pi);
private:
    friend int ProcessBuffer(const EffectState&, const StreamFormat&, float, FilterState&,
                             KernelSession&, float*, std::int32_t);

    Kernel kernel_;
    CoefficientRule rule_;
    std::uint64_t fallbacks_ = 0;
    std::uint64_t retries_ = 0;
    bool settingsValid_ = false;
    std::uint32_t sampleRate_ = 0;
    float pi_ = 0;
    KernelSettings settings_{};
};

// [audio thread] Processes `frames` frames in place: mono when format.nChannels is 1,
// interleaved stereo otherwise (the first 2 x frames floats, whatever the channel count), on
// the kernel that `session` asks for, with the settings it keeps; `filter` and `session` belong
// to the same stream. Touches neither the buffer nor the filter memory for frames <= 0 or a
// format it cannot process (IsProcessableFormat: not 32-bit samples, no channel, no rate).
// Computes in the fixed floating-point environment (FixedFloatingPoint.h) and gives the
// caller's back exactly, so the bits are the same on every thread and no exception reaches the
// caller. Always returns 1. Allocates nothing; takes no lock.
int ProcessBuffer(const EffectState& params, const StreamFormat& format, float pi,
                  FilterState& filter, KernelSession& session, float* samples,
                  std::int32_t frames);

}  // namespace vemra
