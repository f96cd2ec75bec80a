// FastPow.h compiled as the AVX2 pass compiles it; everything included before the pragma keeps
// the baseline instruction set.
#include "FusedPow.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

// clang takes no target pragma: the sanitized tree, built with it, passes these on its command
// line instead.
#if !defined(__clang__)
#pragma GCC target("avx2,fma")
#endif
#define VEMRA_LANES_AVX2 1
#include "FastPow.h"

namespace vemra::test {

typedef lanes::Types<4>::Doubles Avx2Doubles;

static Avx2Doubles LoadAvx2(const double* p) {
    Avx2Doubles v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void FusedWholePower(const double* b, std::size_t n, int k, double* q) {
    for (std::size_t i = 0; i + 4 <= n; i += 4) {
        const Avx2Doubles power = fastpow::WholePower(LoadAvx2(b + i), k);
        std::memcpy(q + i, &power, sizeof power);
    }
}

void FusedAnyPower(const double* b, std::size_t n, double k, double* q, double* y) {
    const double factor = fastpow::LogFactor(k);
    for (std::size_t i = 0; i + 4 <= n; i += 4) {
        const Avx2Doubles logTimes = fastpow::LogTimes(LoadAvx2(b + i), k, factor);
        const Avx2Doubles power = fastpow::Exp2(logTimes);
        std::memcpy(y + i, &logTimes, sizeof logTimes);
        std::memcpy(q + i, &power, sizeof power);
    }
}

}  // namespace vemra::test
#endif
