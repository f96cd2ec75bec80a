#include "FilterStability.h"

#include <cmath>

namespace vemra {

namespace {

// How near -1 the limit lets the filter's real pole come.
constexpr double kPoleLimit = 0.99;

}  // namespace

float StableCoefficient(float f, float qWidth) {
    if (!(qWidth > 0.0f) || std::isnan(f)) return f;
    if (f < 0.0f) return 0.0f;
    const double q = qWidth;
    // hypot keeps q^2 + 4r from overflowing for any float q.
    const double limit =
        2.0 * (1.0 + kPoleLimit) / (std::hypot(q, 2.0 * std::sqrt(kPoleLimit)) + q);
    if (double(f) <= limit) return f;
    float limited = float(limit);
    if (double(limited) > limit) limited = std::nextafter(limited, 0.0f);
    return limited;
}

}  // namespace vemra
