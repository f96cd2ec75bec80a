// The shaping by a bracket around pow.
//
// The idea. For a band value v in [-1, 1] the plain kernel computes p = pow(b, k) with
// b = 1 - |v|, which costs more than the rest of a sample together. The pass computes q ~ b^k
// with a proven bound (FastPow.h), widens it by the platform pow's own bound (PlatformPow.h) to
// an interval [q - R, q + R] that must hold pow(b, k), and evaluates the rest of the plain
// formula at both ends.
//
// The bound. Equal bits at both ends mean the plain kernel's bits; where they differ, or where
// nothing is known of pow, the sample's output is plain::Output, with pow itself (a fallback:
// tens to hundreds of samples in a million of music, most of a silence tail's at exponents other
// than 0 and 1).
//
// Why. The plain formula's S = clamp(+-(1 - p)); the low and mid S are rounded to float, the
// high S enters y = float(((sLow + sMid) + sHigh) * OutGain). Each step is a rounded operation
// whose other operands are fixed, and rounding to nearest is monotone, so the output is a
// monotone function of p (for the high band with sLow and sMid already settled). Equal bits at
// both ends of the interval are therefore the bits for every p in between, pow's own result
// included.
//
// Exact without a bracket: pow(1, k) = 1 and pow(b, 0) = 1 for every k and b (C99 F.9.4.4; the
// silence tail, where 1 - |v| rounds to 1, lives on the first), and pow(b, 1) = b where the
// platform keeps it (PlatformPow.h): there the bracket has no width.
//
// Near 1 (1 - b = m up to 2^-20, as in the quiet tail of a sound), a relative bracket cannot
// settle S = 1 - p: S is about k m, and pow's own error, a fraction of 2^-53, is then as large
// as S's last float bit. But there every double p is 1 - j 2^-53 for a whole j, and S = 1 - p =
// j 2^-53 exactly. pow answers within W0 units of 2^-53 of b^k = 1 - t 2^-53 (PlatformPow.h),
// and our t (FastPow.h's OneMinusPower, times 2^53) is within W1 of it, so j lies in
// [t - W, t + W], W = W0 + W1 (BandCurve::nearOneWidth): the bracket's ends are the S of its
// smallest and largest whole j, both exact, and there are at most two of them where W < 1.
// Rounding t + W and t - W is monotone and keeps every whole number, so it only widens them.
//
// Include only from KernelPassLoop.h. Portable: no Windows header.
#pragma once

#include <cstring>

#include "BandCurve.h"
#include "FastPow.h"
#include "KernelSettings.h"
#include "Lanes.h"
#include "PlainKernel.h"

namespace vemra::pass {
inline namespace VEMRA_ISA_NAMESPACE {

using lanes::Mask;
using lanes::RoundedLanes;
using lanes::Splat;

// How a buffer is shaped. AllIdentity: every band's exponent is 1 (the defaults), and no band
// needs a bracket. Curves: each band by its own curve (BandCurve), chosen per group at run time.
enum class Shaping { AllIdentity, Curves };

template <class D, class G>
VEMRA_LANES_INLINE int ShapeAllIdentity(const KernelSettings& s, const G& g, float* out, int used);
template <class D, class G>
VEMRA_LANES_INLINE int ShapeCurves(const KernelSettings& s, const G& g, float* out, int used);

// Shapes one group of band parts g (W lanes, D a vector of W doubles) into its first `used`
// output samples; returns how many needed pow itself.
template <Shaping kShaping, class D, class G>
VEMRA_LANES_INLINE int ShapeGroup(const KernelSettings& s, const G& g, float* out, int used) {
    if constexpr (kShaping == Shaping::AllIdentity)
        return ShapeAllIdentity<D>(s, g, out, used);
    else
        return ShapeCurves<D>(s, g, out, used);
}

// A band's values, float(x gain), as the plain kernel forms them.
template <class D>
VEMRA_LANES_INLINE D BandValues(const double* x, double gain) {
    D v;
    std::memcpy(&v, x, sizeof v);
    return lanes::RoundToFloat(v * gain);
}

// The group's output samples, the first `used` of them.
template <class D>
VEMRA_LANES_INLINE void StoreOutput(RoundedLanes<D> y, float* out, int used) {
    if (used == lanes::kWidthOf<D>) {
        lanes::StoreFloats<D>(out, y);
    } else {
        for (int j = 0; j < used; ++j) out[j] = y[j];
    }
}

// ---- Curves -----------------------------------------------------------------------------------

// For k > 0 (and k = 0), pow(b, k) lies in [0, 1], so S = +-(1 - p) needs no clamp: the ends
// are 1 - (q - R) and 1 - (q + R), unsigned, and the sign is applied where they are used.
// R is relative only. The bounds' absolute terms (2^-1020 at most) are covered by the margin in
// R wherever q >= 2^-900; below that, pow(b, k) is under 2^-899 as well, and 1 - p rounds to 1
// for it and at both ends alike.
template <class D>
struct CurveEnds {
    D first, second;   // 1 - p at the ends
    Mask<D> negative;  // where S = -(1 - p)
    int unsure;        // lanes that no bracket settles
};

template <class D>
VEMRA_LANES_INLINE CurveEnds<D> BracketCurve(const BandCurve& curve, D v);
template <class D>
VEMRA_LANES_INLINE D SettledBand(const BandCurve& curve, D v, int& unsure);
template <class G>
VEMRA_LANES_NOINLINE int Fallbacks(const KernelSettings& s, const G& g, int unsure, float* out,
                                   int used);

template <class D, class G>
VEMRA_LANES_INLINE int ShapeCurves(const KernelSettings& s, const G& g, float* out, int used) {
    const D vLow = BandValues<D>(g.l, s.lowGain);
    const D vMid = BandValues<D>(g.b, s.midGain);
    const D vHigh = BandValues<D>(g.h, s.highGain);
    int unsure = 0;
    const D sum = SettledBand(s.low, vLow, unsure) + SettledBand(s.mid, vMid, unsure);
    // The high band's S is not rounded: the bracket's ends go on into the output.
    const CurveEnds<D> high = BracketCurve(s.high, vHigh);
    const double gain = s.outGain;
    const RoundedLanes<D> y =
        lanes::RoundToFloats((sum + lanes::NegateWhere(high.first, high.negative)) * gain);
    const RoundedLanes<D> other =
        lanes::RoundToFloats((sum + lanes::NegateWhere(high.second, high.negative)) * gain);
    unsure |= high.unsure | lanes::DifferentBits(y, other);
    StoreOutput<D>(y, out, used);
    unsure &= (1 << used) - 1;
    if (unsure == 0) return 0;
    return Fallbacks(s, g, unsure, out, used);
}

// A low or mid band's float(S) where its lanes are settled; the unsure ones added to `unsure`.
template <class D>
VEMRA_LANES_INLINE D SettledBand(const BandCurve& curve, D v, int& unsure) {
    const CurveEnds<D> ends = BracketCurve(curve, v);
    const RoundedLanes<D> first = lanes::RoundToFloats(ends.first);
    unsure |= ends.unsure | lanes::DifferentValues(first, lanes::RoundToFloats(ends.second));
    return lanes::NegateWhere(lanes::WidenFloats<D>(first), ends.negative);
}

// The ends of lanes near 1 from the whole numbers j (above), where the curve has such a bracket.
template <class D>
VEMRA_LANES_INLINE void NearOneEnds(const BandCurve& curve, D b, CurveEnds<D>& ends) {
    const D m = 1.0 - b;  // exact where b >= 1/2
    const Mask<D> nearOne = (m <= fastpow::kLargestNearOne) & (m > 0.0);
    if (__builtin_expect(lanes::MaskBits(nearOne) == 0, 1)) return;
    const D t = fastpow::OneMinusPower(m, double(curve.exponent), curve.nearOneTerms) * 0x1p53;
    const D largest = lanes::Floor(t + curve.nearOneWidth) * 0x1p-53;
    const D smallest = -lanes::Floor(curve.nearOneWidth - t) * 0x1p-53;  // the ceiling of t - W
    ends.first = nearOne ? largest : ends.first;
    ends.second = nearOne ? smallest : ends.second;
}

template <class D>
VEMRA_LANES_INLINE CurveEnds<D> BracketCurve(const BandCurve& curve, D v) {
    const D magnitude = lanes::Abs(v);
    const Mask<D> inRange = magnitude <= 1.0;  // NaN is not
    // Outside [-1, 1] the base is 0 and pow(0, k) = 0 (k > 0), so S = +-1 as the plain
    // formula's clip gives; a NaN takes the negative branch, -1, as there.
    const D b = lanes::ZeroOutside(1.0 - magnitude, inRange);

    D q, r;
    int unsure = 0;
    switch (curve.kind) {
    case BandCurve::Identity:  // whole 1, slack 0: q = b = pow(b, 1) exactly, R = 0
    case BandCurve::WholePower:
        q = fastpow::WholePower(b, curve.whole);  // exactly 0 and 1 at b = 0 and 1
        r = q * curve.slack;
        break;
    case BandCurve::AnyPower: {
        // Exactly 1 at b = 1; at b = 0 too small to matter (fastpow::kSmallestAnyExponent).
        const D y = fastpow::LogTimes(b, double(curve.exponent), curve.logFactor);
        q = fastpow::Exp2(y);
        r = q * (curve.slack - curve.slackPerLog2 * y);
        break;
    }
    case BandCurve::Flat:  // pow(b, 0) = 1, b = 0 included
        q = lanes::ZeroOutside(Splat<D>(1.0), inRange);
        r = Splat<D>(0.0);
        break;
    default:  // PowOnly
        q = r = Splat<D>(0.0);
        unsure = lanes::MaskBits(inRange);
        break;
    }
    // Where q is exact, pow(1, k) = 1, so is the bracket.
    r = lanes::ZeroOutside(r, b != 1.0);
    CurveEnds<D> ends{1.0 - (q - r), 1.0 - (q + r), Mask<D>(!(v >= 0.0)), unsure};
    if (curve.nearOneWidth > 0) NearOneEnds(curve, b, ends);
    return ends;
}

// The unsure samples (a mask) by the plain kernel, with pow itself; returns how many. Out of
// the loop, whose registers it would otherwise share.
template <class G>
VEMRA_LANES_NOINLINE int Fallbacks(const KernelSettings& s, const G& g, int unsure, float* out,
                                   int used) {
    int fallbacks = 0;
    for (int j = 0; j < used; ++j) {
        if (!(unsure >> j & 1)) continue;
        out[j] = plain::Output(s.params, plain::FilterParts{g.h[j], g.b[j], g.l[j]});
        ++fallbacks;
    }
    return fallbacks;
}

// ---- AllIdentity ------------------------------------------------------------------------------

// k = 1: S = +-(1 - (1 - |v|)) clamped into [-1, 1] (NaN to -1) as Shape() does; beyond
// [-1, 1] (and for NaN) that is the same +-1 as the plain formula's clip. No bracket needed.
// `!(v >= 0)` is the plain formula's sign test, under which -0 counts as positive.
template <class D>
VEMRA_LANES_INLINE D IdentityCurve(D v) {
    const D s = lanes::NegateWhere(1.0 - (1.0 - lanes::Abs(v)), Mask<D>(!(v >= 0.0)));
    return lanes::AtMost(lanes::AtLeast(s, -1.0), 1.0);
}

// Where |v| >= 2^-29, and beyond [-1, 1] and for NaN, that is v itself clamped into [-1, 1]
// (NaN to -1), a float already: the float v has no bit below 2^-52 there, so 1 - |v| and
// 1 - (1 - |v|) are exact in every rounding mode, and beyond [-1, 1] both forms clip alike.
// Where |v| <= 2^-54, 1 - |v| rounds to 1 (2^-54 itself is a tie, which goes to the even 1)
// and S is -0 for v < 0, +0 otherwise (-0 included), as the processing always rounds to nearest
// (FixedFloatingPoint.h). Only the values between, rare in music, need the formula.
constexpr double kSmallestClampedValue = 0x1p-29;
constexpr double kLargestZeroedValue = 0x1p-54;

template <class D>
VEMRA_LANES_INLINE Mask<D> ValuesNeedingFormula(D v) {
    const D magnitude = lanes::Abs(v);
    return Mask<D>((magnitude < kSmallestClampedValue) & (magnitude > kLargestZeroedValue));
}

// The identity curve where no lane needs the formula: v clamped, or a signed zero.
template <class D>
VEMRA_LANES_INLINE D IdentityWithoutFormula(D v) {
    const Mask<D> clamped = !(lanes::Abs(v) < kSmallestClampedValue);  // NaN too
    const D zero = lanes::ZeroOutside(Splat<D>(-0.0), v < 0.0);        // -0 for v < 0, else +0
    return clamped ? lanes::AtMost(lanes::AtLeast(v, -1.0), 1.0) : zero;
}

// The identity curve of every band, kWithoutFormula where no lane needs the formula.
template <bool kWithoutFormula, class D>
VEMRA_LANES_INLINE void ShapeIdentityValues(const KernelSettings& s, D vLow, D vMid, D vHigh,
                                            float* out, int used) {
    D sum, sHigh;
    if constexpr (kWithoutFormula) {
        sum = IdentityWithoutFormula(vLow) + IdentityWithoutFormula(vMid);
        sHigh = IdentityWithoutFormula(vHigh);
    } else {
        // The low and mid S rounded to float, the high S not, as in the plain formula.
        sum = lanes::WidenFloats<D>(lanes::RoundToFloats(IdentityCurve(vLow))) +
              lanes::WidenFloats<D>(lanes::RoundToFloats(IdentityCurve(vMid)));
        sHigh = IdentityCurve(vHigh);
    }
    StoreOutput<D>(lanes::RoundToFloats((sum + sHigh) * s.outGain), out, used);
}

template <class D, class G>
VEMRA_LANES_INLINE int ShapeAllIdentity(const KernelSettings& s, const G& g, float* out, int used) {
    const D vLow = BandValues<D>(g.l, s.lowGain);
    const D vMid = BandValues<D>(g.b, s.midGain);
    const D vHigh = BandValues<D>(g.h, s.highGain);
    const Mask<D> needFormula =
        ValuesNeedingFormula(vLow) | ValuesNeedingFormula(vMid) | ValuesNeedingFormula(vHigh);
    if (__builtin_expect(lanes::MaskBits(needFormula) == 0, 1))
        ShapeIdentityValues<true>(s, vLow, vMid, vHigh, out, used);
    else
        ShapeIdentityValues<false>(s, vLow, vMid, vHigh, out, used);
    return 0;  // pow(b, 1) = b: nothing needs pow itself
}

}  // namespace VEMRA_ISA_NAMESPACE
}  // namespace vemra::pass
