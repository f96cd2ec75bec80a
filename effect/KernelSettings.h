// What a buffer's processing derives from the parameters before it touches a sample, kept by the
// stream's KernelSession for the next buffer (DistortionKernel.h).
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

// [audio thread] The settings for these inputs, in the fixed floating-point environment.
KernelSettings DeriveSettings(const EffectState& params, std::uint32_t sampleRate, float pi);

}  // namespace vemra
