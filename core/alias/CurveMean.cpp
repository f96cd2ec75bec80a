#include "CurveMean.h"

#include <cmath>
#include <cstring>

namespace vemra::alias {

namespace {

// Below this step, relative to the ends' size, the difference of F loses more to rounding
// (about 2^-52 |F| / step) than the middle's S differs from the mean (about step^2 |S''| / 24,
// |S''| at most k(k - 1)).
constexpr double kShortStep = 0x1p-18;

double Power(double base, double e, int whole) {
    if (whole == 0) return std::pow(base, e);
    double result = 1, square = base;
    for (int n = whole;;) {
        if (n & 1) result *= square;
        n >>= 1;
        if (n == 0) return result;
        square *= square;
    }
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

Curve CurveFor(float k) {
    Curve curve{k, std::isfinite(k) && k > 0.0f, double(k) + 1.0, 1.0 / (double(k) + 1.0), 0};
    if (k >= 1.0f && k <= 64.0f && k == std::trunc(k)) curve.whole = int(k);
    return curve;
}

double ShapeValue(const Curve& curve, double v) {
    if (!(v >= -1.0)) return -1.0;  // below the clip, or NaN
    if (v > 1.0) return 1.0;
    const double bent = 1.0 - Power(1.0 - std::fabs(v), double(curve.k), curve.whole);
    const double s = v < 0.0 ? -bent : bent;
    // Only exponents of 0 or below (or NaN) get here out of range.
    if (!(s >= -1.0)) return -1.0;
    return s > 1.0 ? 1.0 : s;
}

double CurveIntegral(const Curve& curve, double v) {
    const double a = std::fabs(v);
    if (a > 1.0) return a - curve.overKPlus1;
    const int whole = curve.whole == 0 ? 0 : curve.whole + 1;
    return a + (Power(1.0 - a, curve.kPlus1, whole) - 1.0) * curve.overKPlus1;
}

double CurveMean::Next(const Curve& curve, double v) {
    const double x0 = last_;
    last_ = v;
    if (!curve.hasMean) {
        integralKnown_ = false;
        return ShapeValue(curve, 0.5 * (x0 + v));
    }
    if (!integralKnown_ || !SameBits(lastK_, curve.k)) lastIntegral_ = CurveIntegral(curve, x0);
    const double f0 = lastIntegral_;
    lastIntegral_ = CurveIntegral(curve, v);
    lastK_ = curve.k;
    integralKnown_ = true;
    if (x0 > 1.0 && v > 1.0) return 1.0;
    if (x0 < -1.0 && v < -1.0) return -1.0;
    const double step = v - x0;
    if (std::fabs(step) <= kShortStep * (1.0 + std::fabs(x0) + std::fabs(v)))
        return ShapeValue(curve, 0.5 * (x0 + v));
    // Rounding alone can take the quotient a hair beyond the clip.
    const double mean = (lastIntegral_ - f0) / step;
    return mean > 1.0 ? 1.0 : mean < -1.0 ? -1.0 : mean;
}

}  // namespace vemra::alias
