// What the LV2 bundle's description, its shared object and the preset converter agree on: the
// plug-ins' URIs and their ports. The URIs and the port symbols are permanent: hosts store them
// in sessions and presets, so they never change. The nine control ports come first, in the
// order of the parameter block, so that port i of either plug-in sets field i of EffectState;
// then Enabled (the host's bypass), the audio inputs and the outputs.
// Portable: no LV2 header.
#pragma once

#include <cstdint>

#include "EffectState.h"

namespace vemra::lv2 {

#define VEMRA_LV2_URI "urn:vemrakalidor:lv2:"

constexpr const char* kStereoUri = VEMRA_LV2_URI "stereo";
constexpr const char* kMonoUri = VEMRA_LV2_URI "mono";
// The shipped presets are this followed by their name ("...preset:crunch"), the port groups
// this followed by their symbol.
constexpr const char* kPresetUriPrefix = VEMRA_LV2_URI "preset:";
constexpr const char* kGroupUriPrefix = VEMRA_LV2_URI "group:";

constexpr std::uint32_t kParameterPorts = kEffectParameterCount;
constexpr std::uint32_t kEnabledPort = kParameterPorts;
constexpr std::uint32_t kControlPorts = kParameterPorts + 1;

constexpr std::uint32_t AudioInPort(std::uint32_t channel) { return kControlPorts + channel; }
constexpr std::uint32_t AudioOutPort(std::uint32_t channels, std::uint32_t channel) {
    return kControlPorts + channels + channel;
}
constexpr std::uint32_t PortCount(std::uint32_t channels) { return kControlPorts + 2 * channels; }

enum class PortUnit { None, Hz, Decibels };

// A control port as hosts show it: its symbol, a name in words, a line of description, the
// group it belongs to (a symbol of kPortGroups, or null), its range and default in the units
// shown, and whether a host should draw it on a logarithmic scale.
struct ControlPortInfo {
    const char* symbol;
    const char* name;
    const char* comment;
    const char* group;
    PortUnit unit;
    float minimum, maximum, deflt;
    bool logarithmic;
};

// The ten control ports, by index: the parameters in record order, then Enabled.
extern const ControlPortInfo kControlPortInfo[kControlPorts];

struct PortGroupInfo {
    const char* symbol;
    const char* name;
    const char* comment;
};
extern const PortGroupInfo kPortGroups[4];

// The control port of that symbol, or -1.
int ControlPortIndex(const char* symbol);

}  // namespace vemra::lv2
