// The kernel pass compiled for AVX-512 (F, VL, DQ, BW) on 64-bit x86, eight lanes at a time:
// the check of the filter's guesses and the shaping take a group in one register of eight
// doubles, and the 32 vector registers hold the pass's constants where AVX2's 16 spill them. Everything included before the pragma
// keeps the baseline instruction set; RunKernelPass calls in here only where CpuHasAvx512().
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "KernelPass.h"

#if defined(__x86_64__)
#include <immintrin.h>

// clang takes no target pragma: the sanitized tree, built with it, passes these on its command
// line instead.
#if !defined(__clang__)
#pragma GCC target("avx2,fma,avx512f,avx512vl,avx512dq,avx512bw")
#endif
#define VEMRA_LANES_AVX2 1
#define VEMRA_LANES_AVX512 1
#include "KernelPassLoop.h"

namespace vemra {

PassCounts RunKernelPassAvx512(const KernelSettings& settings, FilterState& filter, float* samples,
                               std::size_t n, bool stereo) {
    return pass::RunPass<lanes::Types<8>::Doubles>(settings, filter, samples, n, stereo);
}

std::size_t RunFilterOnlyAvx512(const KernelSettings& settings, FilterState& filter,
                                const float* samples, std::size_t n, bool stereo) {
    return pass::FilterOnlyPass<lanes::Types<8>::Doubles>(settings, filter, samples, n, stereo);
}

}  // namespace vemra
#endif
