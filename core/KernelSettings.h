// What a buffer's processing derives from the parameters before it touches a sample, kept by the
// stream's StreamSession for the next buffer (StreamSession.h).
// Portable: no Windows header.
#pragma once

#include <cstdint>

#include "BandCurve.h"
#include "EffectState.h"

namespace vemra {

struct KernelSettings {
    // What the fast pass reads: the parameters as doubles (each the exact value of its float),
    // the coefficient among them, and each band's curve. (First, so that the 32-bit pass reaches
    // them with short offsets.)
    double f, qWidth, lowGain, midGain, highGain;
    BandCurve low, mid, high;
    double outGain;
    // What the plain kernel reads: the parameters and the filter coefficient.
    EffectState params;
    float coefficient;
};

// Which filter coefficient a stream runs: the one the parameters define (the DLL and the
// renderers, at the rates they take), or that one held where the filter is stable
// (FilterStability.h), for a stream at any rate (the LV2 plug-ins).
enum class CoefficientRule { AsDefined, Stable };

// [audio thread] The settings for these inputs, in the fixed floating-point environment.
KernelSettings DeriveSettings(const EffectState& params, std::uint32_t sampleRate, float pi,
                              CoefficientRule rule = CoefficientRule::AsDefined);

}  // namespace vemra
