#include "PortValues.h"

#include <cmath>
#include <cstring>

#include "DecibelGain.h"
#include "PluginPorts.h"
#include "TurtleNumber.h"

namespace vemra::lv2 {

namespace {

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

float GainOfDecibels(float decibels) {
    return decibels == kSilentDecibels ? 0.0f : float(DecibelGain(decibels));
}

// The floats of decibels near 20 log10(gain) whose gain is `gain` bit for bit: the rule is
// monotonic, so they lie side by side, and a float of decibels is at least as fine as a float
// of gain within a few ulps of the estimate; of them the one with the shortest text (the
// editor's half decibels are whole or .5), else the nearest to the estimate. Where none hits,
// the one whose gain comes nearest.
PortValue DecibelsOfGain(float gain) {
    if (gain == 0.0f && !std::signbit(gain)) return {kSilentDecibels, true};
    if (std::isnan(gain)) return {gain, false};
    if (std::isinf(gain)) return {gain, gain > 0};
    if (gain < 0.0f || gain == 0.0f) return {kSilentDecibels, false};
    const double estimate = 20.0 * std::log10(double(gain));
    float best = kSilentDecibels;
    double bestMiss = std::fabs(double(gain));  // what -120 dB (a gain of 0) misses by
    std::size_t bestLength = 0;
    bool hit = false;
    const auto consider = [&](float d) {
        const float g = GainOfDecibels(d);
        if (SameBits(g, gain)) {
            const std::size_t length = TurtleFloat(d).size();
            if (!hit || length < bestLength ||
                (length == bestLength &&
                 std::fabs(double(d) - estimate) < std::fabs(double(best) - estimate))) {
                best = d;
                bestLength = length;
            }
            hit = true;
        } else if (!hit && std::fabs(double(g) - double(gain)) < bestMiss) {
            best = d;
            bestMiss = std::fabs(double(g) - double(gain));
        }
    };
    // The estimate and 64 floats either side of it, walked from it (which keeps a 0 estimate
    // itself, rather than -0).
    float below = float(estimate), above = below;
    consider(below);
    for (int i = 0; i < 64; ++i) {
        below = std::nextafter(below, -HUGE_VALF);
        above = std::nextafter(above, HUGE_VALF);
        consider(below);
        consider(above);
    }
    return {best, hit};
}

}  // namespace

bool IsDecibelPort(std::uint32_t port) {
    return port < kControlPorts && kControlPortInfo[port].unit == PortUnit::Decibels;
}

float ParameterOfPort(std::uint32_t port, float value) {
    return IsDecibelPort(port) ? GainOfDecibels(value) : value;
}

PortValue PortOfParameter(std::uint32_t port, float parameter) {
    if (IsDecibelPort(port)) return DecibelsOfGain(parameter);
    return {parameter, true};
}

}  // namespace vemra::lv2
