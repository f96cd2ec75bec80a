/*
 * Picks pow's error figures by C library at compile time and, on MinGW, by exponent at run time;
 * an unrecognised library gets no bound.
 */
#include "PlatformPow.h"

#include <cmath>

namespace vemra {

PowErrorBound PlatformPowBound(float k) {
    if (!std::isfinite(k)) return {false, 0, 0, 0};
#if defined(__GLIBC__) && !defined(__i386__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 28)
    const double ulps = 0.54;
    return {true, ulps * 0x1p-52, 0, ulps};
#elif defined(__MINGW32__)
    const double unit = 0x1p-64;
    const double toDouble = 0x1p-53;
    const double exponent = k;
    // Floats from 2^23 up are all whole, so the magnitude test is what sends huge exponents to the
    // log form.
    if (exponent == std::trunc(exponent) && std::fabs(exponent) < 0x1p31) {
        const double n = std::fabs(exponent);
        // k = 3 counts 2 roundings, k = -3 counts 5.
        const double roundings = exponent > 0 ? n - 1 : 2 * n - 1;
#if defined(__x86_64__)
        const double gamma = roundings * toDouble / (1 - roundings * toDouble);
        return {true, gamma, 0, 0};
#else
        const double gamma = roundings * unit / (1 - roundings * unit);
        // The return rounding acts on an already inexact product, hence the factor 1 + gamma.
        return {true, gamma + toDouble * (1 + gamma), 0, 0};
#endif
    }
    return {true, 0x1p-62 + unit + toDouble, 0x1p-62 + 2 * unit, 0};
#else
    return {false, 0, 0, 0};
#endif
}

bool PlatformPowKeepsIdentity() {
#if (defined(__GLIBC__) && !defined(__i386__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 28)) || \
    defined(__MINGW32__)
    return true;
#else
    return false;
#endif
}

}  // namespace vemra
