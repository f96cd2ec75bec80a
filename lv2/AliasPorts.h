// The two ports of the anti-aliasing choice, after the audio ports (so that every earlier index
// stays): the setting, an enumeration of core/alias/AliasSetting.h's settings by index, off the
// default; and the latency that the setting adds, in frames, for the host to compensate. Their
// symbols are permanent, as every port's.
// Portable: no LV2 header.
#pragma once

#include <cstdint>
#include <string>

#include "PluginPorts.h"

namespace vemra::lv2 {

constexpr const char* kAliasPortSymbol = "anti_aliasing";
constexpr const char* kLatencyPortSymbol = "latency";

constexpr std::uint32_t AliasPort(std::uint32_t channels) { return PortCount(channels); }
constexpr std::uint32_t LatencyPort(std::uint32_t channels) { return PortCount(channels) + 1; }
// Every port of a plug-in of `channels` channels.
constexpr std::uint32_t AllPortCount(std::uint32_t channels) { return PortCount(channels) + 2; }

// [any thread] The two ports' Turtle descriptions, for the bundle's generator: ", [ ... ] , [ ... ]".
std::string AliasPortsTurtle(std::uint32_t channels);

}  // namespace vemra::lv2
