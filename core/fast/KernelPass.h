// The fast pass: the plain kernel's bits (PlainKernel.h) at a fraction of its cost, in one pass
// over the buffer. Three ideas, a file each:
//  - GuessedFilter.h: the filter recursion runs on guessed memories, two operations deep where
//    the plain step is six, and the plain step checks every guess a vector group at a time, off
//    the recursion; a group with a wrong guess is filtered again by the plain step.
//  - CurveBracket.h: the shaping brackets pow(b, k) between our own b^k widened by both error
//    bounds, and keeps a result only where both ends of the bracket round to the same bits;
//    every other sample's output is the plain kernel's, with pow itself.
//  - KernelPassLoop.h: the pass that joins them: the recursion is sequential and waits on
//    itself, while the shaping of a sample depends on that sample alone, so the pass filters one
//    group while it shapes the one before, and the shaping runs in the time the recursion
//    leaves idle.
// KernelPass.cpp, KernelPassAvx2.cpp and KernelPassAvx512.cpp compile it once per instruction set.
// Portable: no Windows header.
#pragma once

#include <cstddef>

#include "InstructionSet.h"
#include "KernelSettings.h"
#include "PlainKernel.h"

namespace vemra {

// What a pass did besides its work: samples whose shaping needed pow itself, and groups whose
// filter recursion was taken again by the plain step because a guessed memory missed.
struct PassCounts {
    std::size_t fallbacks = 0;
    std::size_t retries = 0;
};

// [audio thread] Filters and shapes `n` samples in place (interleaved stereo when `stereo`, n
// even) on `kernel` (Baseline, Avx2 or Avx512, as InstructionSetFor gives it), in the fixed
// floating-point environment (the session sets it). Allocates nothing.
PassCounts RunKernelPass(const KernelSettings& settings, FilterState& filter, float* samples,
                         std::size_t n, bool stereo, InstructionSet kernel);

// [any thread] The filter recursion of the pass alone, nothing shaped or written back: the
// floor under the whole pass, for the benchmark. Returns the retries.
std::size_t RunFilterOnly(const KernelSettings& settings, FilterState& filter, const float* samples,
                          std::size_t n, bool stereo, InstructionSet kernel);

// Whether this CPU runs the AVX2 pass: AVX2 and the fused multiply-add that comes with it.
bool CpuHasAvx2AndFma();

// Whether it runs the AVX-512 pass: a 64-bit build (the 32-bit one has eight vector registers
// either way, and the pass gains from the 32) on a CPU with AVX-512 F, VL, DQ and BW, besides
// AVX2 and FMA.
bool CpuHasAvx512();

// The pass on each instruction set (KernelPass.cpp, KernelPassAvx2.cpp, KernelPassAvx512.cpp;
// each called only where the CPU has it).
PassCounts RunKernelPassBaseline(const KernelSettings& settings, FilterState& filter,
                                 float* samples, std::size_t n, bool stereo);
std::size_t RunFilterOnlyBaseline(const KernelSettings& settings, FilterState& filter,
                                  const float* samples, std::size_t n, bool stereo);
PassCounts RunKernelPassAvx2(const KernelSettings& settings, FilterState& filter, float* samples,
                             std::size_t n, bool stereo);
std::size_t RunFilterOnlyAvx2(const KernelSettings& settings, FilterState& filter,
                              const float* samples, std::size_t n, bool stereo);
PassCounts RunKernelPassAvx512(const KernelSettings& settings, FilterState& filter, float* samples,
                               std::size_t n, bool stereo);
std::size_t RunFilterOnlyAvx512(const KernelSettings& settings, FilterState& filter,
                                const float* samples, std::size_t n, bool stereo);

}  // namespace vemra
