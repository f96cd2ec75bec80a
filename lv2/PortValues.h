// The control ports' values and the parameters they set. A gain port holds decibels, turned into
// the linear gain by the editor's rule (DecibelGain.h: d dB is float(pow(10, 2d x 0.025))), but
// for the bottom of its range, -120 dB, which alone stands for 0 (below it, beyond the range,
// the rule goes on); every other port holds the parameter itself. The way back, for the preset converter, is no inverse formula (the
// editor's own inverse reads many steps back as a neighbour): it is the port value whose way
// there gives the parameter bit for bit, the shortest to write where several do.
// Portable: no LV2 header.
#pragma once

#include <cstdint>

namespace vemra::lv2 {

// The bottom of a gain port's range, the one value that gives a gain of 0.
constexpr float kSilentDecibels = -120.0f;

// Whether control port `port` holds decibels.
bool IsDecibelPort(std::uint32_t port);

// [any thread] The parameter that parameter port `port` (below kParameterPorts) sets for a port
// value. Allocates nothing.
float ParameterOfPort(std::uint32_t port, float value);

struct PortValue {
    float value;
    bool exact;  // ParameterOfPort(port, value) is the parameter, bit for bit
};

// [any thread] The port value that gives `parameter` back exactly, or where none does (a gain
// that no float of decibels reaches, a negative gain), the one that comes nearest.
PortValue PortOfParameter(std::uint32_t port, float parameter);

}  // namespace vemra::lv2
