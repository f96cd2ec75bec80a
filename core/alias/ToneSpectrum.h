// What the anti-aliasing settings are measured by: a coherent sine (a whole number of cycles a
// second, so that each harmonic of a second's samples lies on one DFT bin) and the energy of a
// signal that is not on one of its harmonics, relative to the whole. The tests, the benchmark
// and the spectra of `make pictures` share them.
// Portable: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "EffectState.h"

namespace vemra::alias {

// [any thread] The parameters' defaults with all three gains at `decibels` (by the editor's
// rule) and all three exponents at `exponent`: the crunch is Drive(12, 3), the fuzz Drive(20, 7).
EffectState Drive(float decibels, float exponent);

// [any thread] `frames` samples of a sine of `hertz` (whole) at `rate`, with amplitude
// `amplitude`, in double and rounded once.
std::vector<float> Tone(double hertz, double amplitude, std::uint32_t rate, std::size_t frames);

// [any thread] |X_k|^2 of one DFT bin of `n` samples (Goertzel).
double BinPower(const float* samples, std::size_t n, std::size_t bin);

// [any thread] Of `n` samples, one whole second at `n` samples a second, the energy that lies
// on no harmonic of `hertz` (a whole number), relative to the whole, in dB.
double NonHarmonicDecibels(const float* samples, std::size_t n, std::size_t hertz);

// [any thread] The level of the sine of `hertz` in one second of `n` samples, in dB re full
// scale (a full-scale sine is 0 dB).
double ToneDecibels(const float* samples, std::size_t n, std::size_t hertz);

}  // namespace vemra::alias
