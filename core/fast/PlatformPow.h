// What the fast shaper may assume about the double pow that this build links, in the fixed
// floating-point environment that the processing runs in (FixedFloatingPoint.h: round to
// nearest, and the x87 at 64 bits where it is used). Every figure here is an error bound on
// pow(b, k) for bases b in (0, 1); the shaper widens its brackets by them, so a pow that is worse
// than stated here is the only way the fast pass could differ from the plain kernel. The tests
// check the figures against a long double reference on each platform.
//
// Native (glibc 2.28 and later, on x86-64 and other targets without the x87): glibc's pow opens
// with its bound, in sysdeps/ieee754/dbl-64/e_pow.c (glibc 2.36 as Debian 12 ships it, whose
// x86-64 build takes the same source with and without FMA, chosen when it loads):
//     Worst-case error: 0.54 ULP (~= ulperr_exp + 1024*Ln2*relerr_log*2^53)
//     relerr_log: 1.3 * 2^-68 (Relative error of log, 1.5 * 2^-68 without fma)
//     ulperr_exp: 0.509 ULP (ULP error of exp, 0.511 ULP without fma)
// in round to nearest, the mode the processing runs in. We take 0.54 ULP as it stands: in units
// of 2^-53 for results in [1/2, 1) (ulps, below), and as 0.54 2^-52 relative everywhere (an ULP
// is at most 2^-52 of a normal result; below the normal range 0.54 ULP is far inside the
// absolute 2^-1060). The tests hold pow to it on 10^8 bases near 1 against an exact
// evaluation, and on bases everywhere against long double. Below 1 ulp also means
// pow(b, 1) == b, since b's neighbours are a whole ulp away, except at a power of two, whose
// neighbour below is half an ulp away: the 25 powers of two that 1 - |v| can be (2^-24 to 1)
// are checked by the tests, as is pow(0, 1) = 0 (C99). The Identity curve relies on that.
//
// Windows trees (mingw-w64, x86 and x64 alike): the link map shows pow from mingw-w64's own
// libmingwex (pow.o, powi.o, log2l.o, exp2l.o), not msvcrt's; it computes on the x87 stack at
// 64 bits, u = 2^-64, and rounds to double on return (half an ulp, 2^-53 relative, more):
//  - k whole, |k| < 2^31: repeated squaring (__powi); k = 1 returns b itself (no product), and
//    k = 0 and b = 1 return 1 before anything is computed.
//    For |k| = n the errors weigh n - 1 (k > 0) or 2n - 1 (k < 0, 1/b is formed first) roundings
//    of u. The one difference between the trees is here: x64's __powi multiplies in SSE
//    doubles, so there each rounding is of 2^-53 and there is no rounding on return.
//  - any other k: exp2l(k * log2l(b)): fyl2x or fyl2xp1, a multiplication, frndint (chop),
//    f2xm1, an addition and fscale. Intel documents the transcendental steps to below 1 ulp of
//    the 64-bit significand; we assume 2 (2^-62). With z = k log2 b the result is within
//    |k ln b| (2^-62 + 2u) + 2^-62 + u relative (k = 0.5 takes fsqrt, which is inside the same
//    bound).
// Other C libraries: nothing is assumed, and the shaper always calls pow.
// Portable: no Windows header.
#pragma once

namespace vemra {

// |pow(b, k) - b^k| <= (relative + perLog * |k ln b|) * b^k + 2^-1060 for b in (0, 1), and
// where the implementation states its bound in units in the last place, <= ulps * 2^-53 for
// b^k in [1/2, 1) (ulps is 0 where it states none).
struct PowErrorBound {
    bool known;  // false: no bound is assumed and the shaper asks pow for every value
    double relative;
    double perLog;
    double ulps;
};

// [any thread] The bound for exponent k (finite).
PowErrorBound PlatformPowBound(float k);

// [any thread] Whether pow(b, 1) == b for every b in [0, 1].
bool PlatformPowKeepsIdentity();

}  // namespace vemra
