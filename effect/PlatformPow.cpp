/*
 * Reads the calling thread's rounding state and from it answers, by platform, how far the C
 * library's pow may stray; a first field of false means no bound is claimed.
 */
#include "PlatformPow.h"

#include <cfenv>
#include <cmath>

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace vemra {

FloatingPointState ReadFloatingPointState() {
    // The precision stays 0 except on 32-bit MinGW, the one platform whose bound reads it.
    FloatingPointState fp{true, 0};
#if defined(__i386__) || defined(__x86_64__)
    fp.roundsToNearest = ((_mm_getcsr() >> 13) & 3) == 0;
#else
    fp.roundsToNearest = std::fegetround() == FE_TONEAREST;
#endif
#if defined(__MINGW32__) && defined(__i386__)
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    // SSE and x87 keep separate rounding modes, so both must be nearest.
    if (((cw >> 10) & 3) != 0) fp.roundsToNearest = false;
    static const int kPrecision[4] = {24, 24, 53, 64};  // 01 is reserved: take the worst
    fp.x87Precision = kPrecision[(cw >> 8) & 3];
#endif
    return fp;
}

PowErrorBound PlatformPowBound(float k, const FloatingPointState& fp) {
    if (!fp.roundsToNearest || !std::isfinite(k)) return {false, 0, 0};
#if defined(__GLIBC__) && !defined(__i386__)
    (void)k;
    return {true, 0x1p-52, 0};
#elif defined(__MINGW32__) && defined(__i386__)
    const double unit = std::ldexp(1.0, -fp.x87Precision);
    // A 64-bit result is rounded once more on its way to double.
    const double toDouble = fp.x87Precision > 53 ? 0x1p-53 : 0;
    const double exponent = k;
    if (exponent == std::trunc(exponent) && std::fabs(exponent) < 0x1p31) {
        const double n = std::fabs(exponent);
        // Counted as repeated multiplication: k = 3 gives 2 roundings, k = -3 gives 5.
        const double roundings = exponent > 0 ? n - 1 : 2 * n - 1;
        const double spread = roundings * unit;
        // At 24-bit precision this refuses k = 16386, whose 16385 roundings exceed 2^14.
        if (spread > 0x1p-10) return {false, 0, 0};  // too loose to decide anything
        const double gamma = spread / (1 - spread);
        return {true, gamma + toDouble * (1 + gamma), 0};
    }
    return {true, 0x1p-62 + unit + toDouble, 0x1p-62 + 2 * unit};
#else
    (void)k;
    return {false, 0, 0};
#endif
}

// Unlike the bound, this takes no exponent and ignores x87 precision.
bool PlatformPowKeepsIdentity(const FloatingPointState& fp) {
#if (defined(__GLIBC__) && !defined(__i386__)) || (defined(__MINGW32__) && defined(__i386__))
    return fp.roundsToNearest;
#else
    (void)fp;
    return false;
#endif
}

}  // namespace vemra
