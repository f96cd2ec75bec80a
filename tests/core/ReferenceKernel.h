// The tests' own oracle: the processing written again, a sample at a time, for the plain kernel
// (core/definition/PlainKernel.cpp) to equal bit for bit. It shares nothing with the product's code but
// the parameter types, so that a fault in the plain kernel cannot hide behind itself, and it
// calls pow for every band value within [-1, 1].
// Portable: no Windows header.
#pragma once

#include <cstdint>

#include "StreamSession.h"

namespace vemra::reference {

// f = 2 sin(pi * frequency / rate), rounded to a float once.
float FilterCoefficient(float pi, float frequency, std::uint32_t sampleRate);

// The power-curve shaper: +-(1 - (1 - |v|)^k) within [-1, 1], +-1 beyond, NaN to -1, and the
// result clamped into [-1, 1] (NaN to -1).
double Shape(float v, float k);

// [any thread] Processes `frames` frames in place exactly as the effect must, in the caller's
// floating-point environment; returns 1.
int ProcessBuffer(const EffectState& params, const StreamFormat& format, float pi,
                  FilterState& filter, float* samples, std::int32_t frames);

}  // namespace vemra::reference
