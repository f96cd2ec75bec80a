/*
 * Doubles the decibels, then scales the exponent: 6 dB gives about 1.995.
 */
#include "DecibelGain.h"

#include <cmath>

namespace vemra {

double DecibelGain(double decibels) { return std::pow(10.0, (2.0 * decibels) * 0.025); }

}  // namespace vemra
