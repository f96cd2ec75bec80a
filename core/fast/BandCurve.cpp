#include "BandCurve.h"

#include <cmath>

#include "FastPow.h"
#include "PlatformPow.h"

namespace vemra {

BandCurve ChooseBandCurve(float k) {
    BandCurve curve{BandCurve::PowOnly, k, 0, 0, 0, 0, 0, {0, 0, 0}};
    const PowErrorBound bound = PlatformPowBound(k);
    // Exponents below 0 (never from the editor) make pow grow without bound, and tiny ones are
    // too close to 0 for the zero base: both are left to pow.
    if (!bound.known || !(k >= 0.0f) || (k > 0.0f && k < fastpow::kSmallestAnyExponent))
        return curve;
    // 2^-10 covers the second-order terms that the bounds leave out and the rounding of R
    // itself; 4u covers the rounding of q - R and q + R.
    const double widen = 1 + 0x1p-10;
    const double rounding = 4 * fastpow::kUnitRoundoff;
    if (k == 1.0f && PlatformPowKeepsIdentity()) {
        curve.kind = BandCurve::Identity;
        curve.whole = 1;  // b^1 = b, exactly: slack 0
    } else if (k == 0.0f) {
        curve.kind = BandCurve::Flat;
    } else if (k <= 64.0f && k == std::trunc(k) && bound.perLog == 0) {
        curve.kind = BandCurve::WholePower;
        curve.whole = int(k);
        curve.slack =
            ((curve.whole - 1) * fastpow::kWholeRelativePerStep + bound.relative) * widen +
            rounding;
    } else {
        curve.kind = BandCurve::AnyPower;
        curve.logFactor = fastpow::LogFactor(k);
        curve.slack = (fastpow::kAnyRelative + bound.relative) * widen + rounding;
        // The platform's bound is per |k ln b| = ln 2 |k log2 b|.
        curve.slackPerLog2 = (fastpow::kAnyPerLog2 + bound.perLog * 0x1.62e42fefa39f0p-1) * widen;
    }
    if ((curve.kind == BandCurve::WholePower || curve.kind == BandCurve::AnyPower) &&
        k <= fastpow::kLargestNearOneExponent) {
        // pow's bound in units of 2^-53 where the implementation states one, else its relative
        // bound turned into them (b^k < 1, and |k ln b| <= 2^-14 near 1); then ours: d is within
        // kNearOneRelative of 1 - b^k <= 2^-14 (1 + 2^-14).
        const double nearOneLog = k * fastpow::kLargestNearOne * (1 + 0x1p-19);
        const double powUlps =
            bound.ulps > 0 ? bound.ulps : (bound.relative + bound.perLog * nearOneLog) * 0x1p53;
        const double oursUlps = fastpow::kNearOneRelative * 0x1p53 *
                                fastpow::kLargestNearOneExponent * fastpow::kLargestNearOne *
                                (1 + 0x1p-13);
        curve.nearOneWidth = (powUlps + oursUlps) * widen + 0x1p-40;
        const fastpow::NearOneTerms terms = fastpow::NearOneTermsFor(k);
        curve.nearOneTerms[0] = terms.a2;
        curve.nearOneTerms[1] = terms.a3;
        curve.nearOneTerms[2] = terms.a4;
    }
    return curve;
}

}  // namespace vemra
