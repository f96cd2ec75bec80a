// Values as unevaluated sums hi + lo of two doubles, and the exact sum and product that make
// them (round to nearest, no overflow; Dekker's product, for want of a fused multiply-add in
// the 32-bit tree). Portable: no Windows header.
#pragma once

namespace vemra {

// |lo| within half an ulp of hi.
struct DoubleDouble {
    double hi, lo;
};

// [any thread] a + b, exactly.
inline DoubleDouble TwoSum(double a, double b) {
    const double s = a + b;
    const double bPart = s - a;
    return {s, (a - (s - bPart)) + (b - bPart)};
}

// [any thread] a as hi + lo, each of at most 26 significant bits.
inline void Split(double a, double& hi, double& lo) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    hi = c - (c - a);
    lo = a - hi;
}

// [any thread] a b, exactly.
inline DoubleDouble TwoProduct(double a, double b) {
    const double p = a * b;
    double aHi, aLo, bHi, bLo;
    Split(a, aHi, aLo);
    Split(b, bHi, bLo);
    return {p, ((aHi * bHi - p) + aHi * bLo + aLo * bHi) + aLo * bLo};
}

}  // namespace vemra
