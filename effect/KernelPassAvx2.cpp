// The kernel pass compiled for AVX2, four lanes at a time. Everything included before the
// pragma keeps the baseline instruction set; RunKernelPass calls in here only where the CPU
// has AVX2.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "KernelPass.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

#pragma GCC target("avx2")
#define VEMRA_LANES_AVX2 1
#include "KernelPassLoop.h"

namespace vemra {

std::size_t RunKernelPassAvx2(const PassSettings& settings, FilterState& filter, float* samples,
                              std::size_t n, bool stereo) {
    return pass::RunPass<lanes::Types<4>::Doubles>(settings, filter, samples, n, stereo);
}

void RunFilterOnlyAvx2(const PassSettings& settings, FilterState& filter, const float* samples,
                       std::size_t n, bool stereo) {
    typedef lanes::Types<4>::Doubles D;
    if (stereo)
        pass::FilterOnly<true, D>(settings, filter, samples, n);
    else
        pass::FilterOnly<false, D>(settings, filter, samples, n);
}

}  // namespace vemra
#endif
