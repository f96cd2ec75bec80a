// The processing as it is defined, a sample at a time: the filter step, the band values, the
// power-curve shapers and the output, with pow itself for every band value within [-1, 1], and
// rounded to float exactly at the points that PlainKernel.cpp shows and nowhere else. The fast
// pass (fast/KernelPass.h) gives these bits; it calls the filter step here for the groups whose
// guesses it takes again and the output here for the samples whose shaping needs pow itself.
// Portable: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "EffectState.h"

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

// [any thread] f = 2 sin(pi * frequency / rate), the product of the two floats exact in double,
// rounded to a float once. The sine's argument is reduced exactly in both trees (Sine.h).
float FilterCoefficient(float pi, float frequency, std::uint32_t sampleRate);

// [any thread] The power-curve shaper for a band value v and exponent k, in double:
// +-(1 - (1 - |v|)^k) within [-1, 1], +-1 beyond, NaN to -1. The result is clamped into [-1, 1]
// (NaN to -1) so that exponents of 0 or below cannot send infinities downstream.
double Shape(float v, float k);

namespace plain {

// One sample's filter outputs, unrounded: they go on to the bands as they are.
struct FilterParts {
    double high, band, low;
};

// [audio thread] One filter step of one channel from input x: the parts, and the channel's
// memories updated.
FilterParts FilterStep(const EffectState& params, float f, float x, float& lowMemory,
                       float& bandMemory);

// [audio thread] The output sample for one sample's filter parts.
float Output(const EffectState& params, const FilterParts& parts);

// [audio thread] `n` samples in place, interleaved stereo when `stereo` (n even), with
// coefficient f; in the floating-point environment the session fixes. Allocates nothing.
void ProcessSamples(const EffectState& params, float f, FilterState& filter, float* samples,
                    std::size_t n, bool stereo);

}  // namespace plain
}  // namespace vemra
