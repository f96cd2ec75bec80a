// The kernel's one pass over a buffer: the filter recursion and the shaping, interleaved, with
// the plain per-sample loop's bits.
//
// The filter recursion is sequential per channel and waits on its own results; the shaping of
// one sample depends on nothing but that sample's band values. So the pass filters a group of
// samples (two or four, the vector width) while it shapes the group before it (in the AVX-512
// pass's wide shaping, two groups while it shapes the two before them), and the shaping runs in
// the time the recursion leaves idle. The recursion itself runs on a shorter chain than
// the plain step's, a guess that the plain step then checks (KernelPassLoop.h, FilterGuess).
//
// Why the shaped bits are the plain formula's. For a band value v in [-1, 1] the plain formula
// computes p = pow(b, k) with b = 1 - |v|, then S = clamp(+-(1 - p)); the low and mid S are
// rounded to float, the high S enters y = float(((sLow + sMid) + sHigh) * OutGain). Each step
// is a rounded operation whose other operands are fixed, and rounding to nearest is monotone, so
// the output is a monotone function of p (for the high band with sLow and sMid already
// settled). The pass computes q ~ b^k with a proven bound (FastPow.h), widens it by the
// platform pow's own bound (PlatformPow.h) to an interval [q - R, q + R] that must hold
// pow(b, k), and evaluates the rest of the formula at both ends. Equal bits at both ends mean
// equal bits for every p in between, pow's own result included; where they differ, or where
// nothing is known of pow, the sample is computed by the plain formula with pow itself (the
// fallbacks that the benchmark counts).
//
// Exact without a bracket: pow(1, k) = 1 and pow(b, 0) = 1 for every k and b (C99 F.9.4.4; the
// silence tail, where 1 - |v| rounds to 1, lives on the first), and pow(b, 1) = b where the
// platform keeps it (PlatformPow.h).
// Portable: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "BandCurve.h"
#include "DistortionKernel.h"

namespace vemra {

// Everything the pass reads, fixed for one buffer.
struct PassSettings {
    double f;  // the filter coefficient, a float
    double qWidth, lowGain, midGain, highGain;
    BandCurve low, mid, high;
    double outGain;  // a float
};

// The settings, kept from buffer to buffer of one stream: the coefficient's sine and the bands'
// curves are a good part of what a short buffer costs besides its samples. Derived again
// wherever the parameters, the sample rate or pi differ from the last buffer's in any bit.
class SettingsCache {
public:
    // [audio thread] The settings for these inputs, in the fixed floating-point environment.
    // Allocates nothing.
    const PassSettings& For(const EffectState& params, std::uint32_t sampleRate, float pi);

private:
    bool valid_ = false;
    EffectState params_{};
    std::uint32_t sampleRate_ = 0;
    float pi_ = 0;
    PassSettings settings_{};
};

// What a pass did besides its work: samples whose shaping needed pow itself, and groups whose
// filter recursion was taken again by the plain step because a guessed memory missed
// (KernelPassLoop.h, FilterGuess).
struct PassCounts {
    std::size_t fallbacks = 0;
    std::size_t retries = 0;
};

// [audio thread] Filters and shapes `n` samples in place (interleaved stereo when `stereo`, n
// even), in the fixed floating-point environment (ProcessBuffer sets it). Allocates nothing.
PassCounts RunKernelPass(const PassSettings& settings, FilterState& filter, float* samples,
                         std::size_t n, bool stereo, ShapingIsa isa);

// [any thread] The filter recursion of the pass alone, nothing shaped or written back: the
// floor under the whole pass, for the benchmark. Returns the retries.
std::size_t RunFilterOnly(const PassSettings& settings, FilterState& filter,
                          const float* samples, std::size_t n, bool stereo, ShapingIsa isa);

// Whether this CPU runs the AVX2 pass: AVX2 and the fused multiply-add that comes with it.
bool CpuHasAvx2AndFma();

// Whether it runs the AVX-512 pass: a 64-bit build (the 32-bit one has eight vector registers
// either way, and the pass gains from the 32) on a CPU with AVX-512 F, VL, DQ and BW, besides
// AVX2 and FMA.
bool CpuHasAvx512();

// The pass for each instruction set (KernelPass.cpp, KernelPassAvx2.cpp, KernelPassAvx512.cpp;
// each only where the CPU has it).
PassCounts RunKernelPassBaseline(const PassSettings& settings, FilterState& filter,
                                 float* samples, std::size_t n, bool stereo);
PassCounts RunKernelPassAvx2(const PassSettings& settings, FilterState& filter, float* samples,
                             std::size_t n, bool stereo);
std::size_t RunFilterOnlyAvx2(const PassSettings& settings, FilterState& filter,
                              const float* samples, std::size_t n, bool stereo);
PassCounts RunKernelPassAvx512(const PassSettings& settings, FilterState& filter,
                               float* samples, std::size_t n, bool stereo);
std::size_t RunFilterOnlyAvx512(const PassSettings& settings, FilterState& filter,
                                const float* samples, std::size_t n, bool stereo);

}  // namespace vemra
