// The kernel pass compiled for AVX2 and FMA, four lanes at a time. Everything included before
// the pragma keeps the baseline instruction set; RunKernelPass calls in here only where the CPU
// has both.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "KernelPass.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

// clang takes no target pragma: the sanitized tree, built with it, passes these on its command
// line instead.
#if !defined(__clang__)
#pragma GCC target("avx2,fma")
#endif
#define VEMRA_LANES_AVX2 1
#include "KernelPassLoop.h"

namespace vemra {

PassCounts RunKernelPassAvx2(const KernelSettings& settings, FilterState& filter, float* samples,
                             std::size_t n, bool stereo) {
    return pass::RunPass<lanes::Types<4>::Doubles>(settings, filter, samples, n, stereo);
}

std::size_t RunFilterOnlyAvx2(const KernelSettings& settings, FilterState& filter,
                              const float* samples, std::size_t n, bool stereo) {
    return pass::FilterOnlyPass<lanes::Types<4>::Doubles>(settings, filter, samples, n, stereo);
}

}  // namespace vemra
#endif
