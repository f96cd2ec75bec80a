// The three-band distortion: a state-variable filter splits each sample into low, band and
// high parts; each part is scaled, bent by a power curve and clipped to +-1; the three are
// summed and scaled. Defined to the bit at its rounding points: samples, parameters, pi, the
// coefficient and the filter memory are floats, everything else is double.
// Portable: no Windows header. The caller holds the effect's lock around ProcessBuffer.
#pragma once

#include <cstdint>

#include "EffectState.h"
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

// f = 2 sin(pi * frequency / rate), the product of the two floats exact in double, rounded
// to a float once. The sine's argument is reduced exactly in both trees (Sine.h).
float FilterCoefficient(float pi, float frequency, std::uint32_t sampleRate);

// The power-curve shaper for a band value v and exponent k, in double: +-(1 - (1 - |v|)^k)
// within [-1, 1], +-1 beyond, NaN to -1. The result is clamped into [-1, 1] (NaN to -1) so
// that exponents of 0 or below cannot send infinities downstream.
double Shape(float v, float k);

// [audio thread] Processes `frames` frames in place: mono when format.nChannels is 1,
// interleaved stereo otherwise (the first 2 x frames floats, whatever the channel count).
// Touches neither the buffer nor the filter memory for frames <= 0 or a format it cannot
// process (IsProcessableFormat: not 32-bit samples, no channel, no rate). Computes in the fixed
// floating-point environment (FixedFloatingPoint.h) and gives the caller's back exactly, so the
// bits are the same on every thread and no exception reaches the caller. Always returns 1.
// Allocates nothing; takes no lock.
int ProcessBuffer(const EffectState& params, const StreamFormat& format, float pi,
                  FilterState& filter, float* samples, std::int32_t frames);

// The instruction set of the shaping pass. Auto takes the best this CPU has: AVX-512 (64-bit
// x86 only), then AVX2, then SSE2 (or plain C++ off x86). Avx2 stops at AVX2 and Baseline
// takes SSE2. All give the same bits, and the tests and the benchmark ask for each.
enum class ShapingIsa { Auto, Baseline, Avx2, Avx512 };

// The pass that a request runs on this CPU: Baseline, Avx2 or Avx512.
ShapingIsa PassIsaFor(ShapingIsa requested);

// What one or more ProcessBuffer calls did, for the tests and the benchmark.
struct KernelRun {
    ShapingIsa isa = ShapingIsa::Auto;
    std::uint64_t fallbacks = 0;  // samples whose shaping needed pow itself, added up
    std::uint64_t retries = 0;    // groups whose filter guesses missed and were taken again
};

// [audio thread] ProcessBuffer as above, on the given instruction set, counting fallbacks and
// retries.
int ProcessBuffer(const EffectState& params, const StreamFormat& format, float pi,
                  FilterState& filter, float* samples, std::int32_t frames, KernelRun& run);

// What the kernel derives from the parameters before it touches a sample (KernelPass.h).
class SettingsCache;

// [audio thread] ProcessBuffer as above, for one stream's buffers in turn: `cache` keeps the
// derived settings from the last buffer, and they are derived again only where something they
// come from changed. The bits are the same as without it.
int ProcessBuffer(const EffectState& params, const StreamFormat& format, float pi,
                  FilterState& filter, float* samples, std::int32_t frames, SettingsCache& cache);
int ProcessBuffer(const EffectState& params, const StreamFormat& format, float pi,
                  FilterState& filter, float* samples, std::int32_t frames, SettingsCache& cache,
                  KernelRun& run);

}  // namespace vemra
