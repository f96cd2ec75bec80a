// What the LV2 bundle's description and its shared object must agree on: the plug-ins' URIs and
// their port layout. The nine control ports come first, in the order of the parameter block, so
// that port i of either plug-in is field i of EffectState; the audio inputs follow, then the
// outputs. Portable: no LV2 header.
#pragma once

#include <cstdint>

#include "EffectState.h"

namespace vemra::lv2 {

#define VEMRA_LV2_URI "https://vemrakalidor.example.org/lv2"

constexpr const char* kStereoUri = VEMRA_LV2_URI "/stereo";
constexpr const char* kMonoUri = VEMRA_LV2_URI "/mono";
// The shipped presets are this followed by their name ("...#crunch").
constexpr const char* kPresetUriPrefix = VEMRA_LV2_URI "/presets#";

constexpr std::uint32_t kControlPorts = kEffectParameterCount;

constexpr std::uint32_t AudioInPort(std::uint32_t channel) { return kControlPorts + channel; }
constexpr std::uint32_t AudioOutPort(std::uint32_t channels, std::uint32_t channel) {
    return kControlPorts + channels + channel;
}
constexpr std::uint32_t PortCount(std::uint32_t channels) { return kControlPorts + 2 * channels; }

}  // namespace vemra::lv2
