// Our own b^k for bases b in (0, 1), one vector of lanes at a time, each with a proven error
// bound. They never replace pow on trust: the kernel pass uses them only to bracket the
// platform's pow (CurveBracket.h) and asks pow itself whenever the bracket cannot settle the bits.
//
// Notation: u = 2^-53, the unit roundoff of double rounding to nearest. Every operation below
// is one IEEE double operation: fl(a op b) = (a op b)(1 + d) with |d| <= u, plus at most 2^-1074
// absolute where a product falls below the normal range. A multiply-add (MulAdd) is counted as
// a product and a sum, each rounded; where the AVX2 pass fuses it, it rounds once, so every
// count below bounds that form as well. A sum or product tree over terms of
// one sign whose every term meets at most m roundings on its way to the root is within
// gamma(m) = m u / (1 - m u) of the exact value, relative; over terms of mixed sign the same
// holds relative to the sum of their magnitudes (Higham, Accuracy and Stability, 3.1 and 5.1).
//
// WholePower (k = 2..64): right-to-left binary powering. A rounding in the square that forms
// b^(2^j) reaches the result raised to floor(k / 2^j); those add up to k - popcount(k) over the
// squares, and the popcount(k) - 1 accumulating products add one each, so
//     |q - b^k| <= gamma(k - 1) b^k + 2^-1068.
//
// AnyPower (every other k >= 1/16): q = 2^y, y = k log2 b <= 0.
//  log2 b: b = 2^e m with m in [c/2, c), c/2 the double nearest sqrt(1/2), e in [-24, 0]
//   (b >= 2^-24 here), both exact from the bits. m - 1 is exact (Sterbenz), so s = (m - 1)/(m + 1)
//   is within 2.04u of its value, and |s| <= 0.17158. log2 m = (2/ln 2) s P(z), z = s^2 <= 0.02944,
//   P = 1 + z/3 + ... + z^8/17 (the tail is below z^9 / (19 (1 - z)) = 8.1u relative). Estrin's
//   scheme gives each term at most 12 roundings, the rounded coefficients included, so P is within
//   12.0u + 8.1u, and the rounded z moves it 0.06u. y = fl(e k + fl(fl(s K) P)) with
//   K = fl(2k / fl(ln 2)) (2.01u): e k is exact (e has 5 bits, k 24) and the second term is within
//   26.3u; for e = 0 that is all, and for e <= -1 the term is at most half of |y|, so y is within
//   27.3u |y| in either case.
//  2^y: y is clamped to at least -1021 (below, the result is under 2^-1020 either way). j = the
//   integer nearest y and r = y - j are exact, |r| <= 1/2; t = r / 4. 2^t = sum
//   (t ln 2)^i / i! to i = 8: tail below |t ln 2|^9 / 9! e^{2 |t| ln 2} = 8.1u relative,
//   coefficients rounded 1.19u (sum |c_i t^i| / 2^t <= e^{2 |t| ln 2} = 1.19), Estrin's scheme at
//   most 12 roundings a term, 14.3u: 23.6u. (It runs in r, on the coefficients divided by 4^i:
//   powers of two, which change no rounding.) Squaring twice makes (2^t)^4 = 2^r within 4 x 23.6u
//   + 3u = 97.4u. 2^j is added to the exponent field: exact, as the result stays normal for every
//   j here.
//  Altogether |q - b^k| <= (97.5u + 18.93u |y|)(1 + 2^-36) b^k + 2^-1020 (18.93 = 27.3 ln 2).
//
// OneMinusPower (b = 1 - m, 0 <= m <= 2^-20, 0 < k <= 64): d ~ 1 - b^k = sum a_i m^i, the
// binomial series, a_1 = k, a_(i+1) = -a_i (k - i) / (i + 1). |k - i| / (i + 1) <= 31.5, so each
// term is below rho = 31.5 2^-20 < 2^-15 times the one before, and 1 - b^k = k m (1 + e) with
// |e| <= rho / (1 - rho). The terms from m^5 on add up to less than 2^-59.9 of it. a_2 =
// -k (k - 1) / 2 is exact (k has 24 bits); a_3 and a_4 are within 2.01u and 3.01u. Horner's
// scheme from a_4: the sum that meets a_3 is within 3.02u of its value, the one that meets a_2
// within 1.01u (the term before it is below rho times a_2), the one that meets a_1 = k within
// u (1 + 2^-14), and the product by m adds u; with the terms left out (2^-6.9 u),
// |d - (1 - b^k)| <= 2.01u (1 - b^k), fused or not.
// The tests check both bounds against a long double reference.
// Portable: no Windows header.
#pragma once

#include "Lanes.h"

namespace vemra::fastpow {
inline namespace VEMRA_ISA_NAMESPACE {

using lanes::Mask;
using lanes::MulAdd;
using lanes::RawBits;
using lanes::Splat;

constexpr double kUnitRoundoff = 0x1p-53;

// The bounds above: relative error kRelative + kPerLog2 |y| (y = k log2 b), and absolute.
constexpr double kWholeRelativePerStep = kUnitRoundoff * (1 + 0x1p-40);  // times k - 1 (k <= 64)
constexpr double kAnyRelative = 97.6 * kUnitRoundoff * (1 + 0x1p-30);
constexpr double kAnyPerLog2 = 19.0 * kUnitRoundoff * (1 + 0x1p-30);
constexpr double kAbsolute = 0x1p-1020;

// The smallest exponent that AnyPower takes: from it on, 2^(k log2 b) at the zero base (whose
// log is garbage: e = -1023) is below 2^-63, so that 1 - q rounds to 1 as 1 - pow(0, k) does.
constexpr double kSmallestAnyExponent = 1.0 / 16;

// b^k for a whole k >= 1, the loop: right-to-left binary powering.
template <class D>
VEMRA_LANES_INLINE D WholePowerLoop(D b, int k) {
    D power = Splat<D>(1.0);
    for (;;) {
        if (k & 1) power = power * b;
        k >>= 1;
        if (k == 0) return power;
        b = b * b;
    }
}

// The loop's products for a constant K, unrolled, from the bit of K that b^(2^i) stands for,
// with its one multiplication by 1 left out: the same products in the same order, so the same
// bits. `kStarted`: whether `power` holds a product yet.
template <int K, bool kStarted, class D>
VEMRA_LANES_INLINE D WholePowerFrom(D power, D b) {
    if constexpr (K & 1) power = kStarted ? power * b : b;
    if constexpr ((K >> 1) == 0)
        return power;
    else
        return WholePowerFrom < (K >> 1), kStarted || (K & 1), D > (power, b * b);
}

// b^k for a whole k >= 1: the loop's bits, unrolled for k = 2..32 (the editor's go to 30), where
// a buffer's exponent is the same for every group, so that the one case taken is always
// foreseen; above 32, the loop.
template <class D>
VEMRA_LANES_INLINE D WholePower(D b, int k) {
#define VEMRA_POWER_CASE(K) \
    case K:                 \
        return WholePowerFrom<K, false, D>(b, b);
    switch (k) {
        VEMRA_POWER_CASE(2)
        VEMRA_POWER_CASE(3) VEMRA_POWER_CASE(4) VEMRA_POWER_CASE(5) VEMRA_POWER_CASE(6)
            VEMRA_POWER_CASE(7) VEMRA_POWER_CASE(8) VEMRA_POWER_CASE(9) VEMRA_POWER_CASE(10)
                VEMRA_POWER_CASE(11) VEMRA_POWER_CASE(12) VEMRA_POWER_CASE(13) VEMRA_POWER_CASE(14)
                    VEMRA_POWER_CASE(15) VEMRA_POWER_CASE(16) VEMRA_POWER_CASE(17)
                        VEMRA_POWER_CASE(18) VEMRA_POWER_CASE(19) VEMRA_POWER_CASE(20)
                            VEMRA_POWER_CASE(21) VEMRA_POWER_CASE(22) VEMRA_POWER_CASE(23)
                                VEMRA_POWER_CASE(24) VEMRA_POWER_CASE(25) VEMRA_POWER_CASE(26)
                                    VEMRA_POWER_CASE(27) VEMRA_POWER_CASE(28) VEMRA_POWER_CASE(29)
                                        VEMRA_POWER_CASE(30) VEMRA_POWER_CASE(31)
                                            VEMRA_POWER_CASE(32) default
            : return WholePowerLoop(b, k);
    }
#undef VEMRA_POWER_CASE
}

// Where OneMinusPower holds: m up to 2^-20, k up to 64.
constexpr double kLargestNearOne = 0x1p-20;
constexpr double kLargestNearOneExponent = 64;
constexpr double kNearOneRelative = 2.01 * kUnitRoundoff;

// The series' terms a_2, a_3 and a_4 for exponent k (a_1 is k itself).
struct NearOneTerms {
    double a2, a3, a4;
};
inline NearOneTerms NearOneTermsFor(double k) {
    const double a2 = -k * (k - 1) / 2;
    const double a3 = -a2 * (k - 2) / 3;
    return NearOneTerms{a2, a3, -a3 * (k - 3) / 4};
}

// 1 - (1 - m)^k for 0 <= m <= kLargestNearOne and 0 < k <= kLargestNearOneExponent (m exact),
// with terms = {a_2, a_3, a_4} of NearOneTermsFor(k).
template <class D>
VEMRA_LANES_INLINE D OneMinusPower(D m, double k, const double (&terms)[3]) {
    const auto C = lanes::Broadcast<D>;
    return m * MulAdd(MulAdd(MulAdd(C(terms[2]), m, C(terms[1])), m, C(terms[0])), m, C(k));
}

// The constant that LogTimes takes for exponent k.
inline double LogFactor(double k) { return (2.0 * k) / 0x1.62e42fefa39efp-1; }

// k log2 b, for b in (0, 1) (normal); factor = LogFactor(k).
template <class D>
VEMRA_LANES_INLINE D LogTimes(D b, double k, double factor) {
    const auto C = lanes::Broadcast<D>;
    // b = 2^e m with m in [c/2, c): offsetting the bits by those of c/2 makes the exponent field
    // e + 1023 (musl's log does the same), and taking e back off the bits leaves m.
    const RawBits<D> bits = (RawBits<D>)b;
    const RawBits<D> offset = bits + (0x3FF0000000000000ull - 0x3FE6A09E667F3BCDull);
    const D e = (D)((offset >> 52) | 0x4330000000000000ull) - (0x1p52 + 1023.0);
    const D m = (D)(bits - (offset & 0xFFF0000000000000ull) + 0x3FF0000000000000ull);

    const D s = (m - 1.0) / (m + 1.0);
    const D z = s * s;
    const D z2 = z * z;
    const D z4 = z2 * z2;
    const D z8 = z4 * z4;
    const D low = MulAdd(MulAdd(C(1.0 / 7), z, C(1.0 / 5)), z2, MulAdd(C(1.0 / 3), z, C(1.0)));
    const D high =
        MulAdd(MulAdd(C(1.0 / 15), z, C(1.0 / 13)), z2, MulAdd(C(1.0 / 11), z, C(1.0 / 9)));
    const D p = MulAdd(C(1.0 / 17), z8, MulAdd(high, z4, low));
    return MulAdd(s * factor, p, e * k);
}

// 2^y, for y <= 0.
template <class D>
VEMRA_LANES_INLINE D Exp2(D y) {
    const auto C = lanes::Broadcast<D>;
    const double kShifter = 0x1.8p52;  // adding it rounds to an integer held in the low bits
    // (ln 2)^i / i!
    const double c1 = 0x1.62e42fefa39efp-1, c2 = 0x1.ebfbdff82c58fp-3, c3 = 0x1.c6b08d704a0c0p-5,
                 c4 = 0x1.3b2ab6fba4e77p-7, c5 = 0x1.5d87fe78a6731p-10, c6 = 0x1.430912f86c787p-13,
                 c7 = 0x1.ffcbfc588b0c7p-17, c8 = 0x1.62c0223a5c824p-20;
    y = lanes::AtLeast(y, -1021.0);
    const D shifted = y + kShifter;
    const D r = y - (shifted - kShifter);
    // The series in t = r / 4, taken in r with each coefficient divided by its power of 4
    // (exactly, as powers of two), so that t^i is never formed.
    const D r2 = r * r;
    const D r4 = r2 * r2;
    const D r8 = r4 * r4;
    const D low =
        MulAdd(MulAdd(C(c3 * 0x1p-6), r, C(c2 * 0x1p-4)), r2, MulAdd(C(c1 * 0x1p-2), r, C(1.0)));
    const D high = MulAdd(MulAdd(C(c7 * 0x1p-14), r, C(c6 * 0x1p-12)), r2,
                          MulAdd(C(c5 * 0x1p-10), r, C(c4 * 0x1p-8)));
    const D quarter = MulAdd(C(c8 * 0x1p-16), r8, MulAdd(high, r4, low));
    const D half = quarter * quarter;
    const D p = half * half;
    // Times 2^j, j within [-1021, 0], added to the exponent field.
    const RawBits<D> j = (RawBits<D>)shifted - (RawBits<D>)Splat<D>(kShifter);
    return (D)((RawBits<D>)p + (j << 52));
}

}  // namespace VEMRA_ISA_NAMESPACE
}  // namespace vemra::fastpow
