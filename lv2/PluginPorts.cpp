/*
 * Two constant tables describe the control ports and the groups hosts may show them in, and one
 * lookup turns a port's symbol into its index. The position of a row is its port index: the preset
 * code uses the same number to pick the parameter, its symbol and its unit, so moving a row would
 * tie a symbol to another parameter. The unit column also decides which values are converted
 * between decibels and linear gain.
 */
#include "PluginPorts.h"

#include <cstring>

namespace vemra::lv2 {

// The editor's ranges in the units shown: 100 to 5900 Hz, QWidth 0.1 to 2, the gains -96 to
// +24 dB (and -120 below them, which is silence), exponents 1 to 30; the defaults the
// parameter block's.
const ControlPortInfo kControlPortInfo[kControlPorts] = {
    {"frequency", "Frequency",
     "Where the band-splitting filter divides the signal: the centre of the mid band.", "split",
     PortUnit::Hz, 100.0f, 5900.0f, 100.0f, true},
    {"width", "Width",
     "The band-splitting filter's damping: a low width makes it ring at its frequency, a "
     "narrow and loud mid band; 2 splits the signal gently.",
     "split", PortUnit::None, 0.1f, 2.0f, 0.1f, false},
    {"low_gain", "Low gain",
     "Gain on the low band before its curve: more drives it harder; -120 dB silences it.", "low",
     PortUnit::Decibels, -120.0f, 24.0f, 0.0f, false},
    {"mid_gain", "Mid gain",
     "Gain on the mid band before its curve: more drives it harder; -120 dB silences it.", "mid",
     PortUnit::Decibels, -120.0f, 24.0f, 0.0f, false},
    {"high_gain", "High gain",
     "Gain on the high band before its curve: more drives it harder; -120 dB silences it.", "high",
     PortUnit::Decibels, -120.0f, 24.0f, 0.0f, false},
    {"low_dist", "Low distortion",
     "How hard the low band's curve bends: 1 keeps it clean up to full scale, where every band "
     "clips; higher values bend it sooner, 30 is nearly square.",
     "low", PortUnit::None, 1.0f, 30.0f, 1.0f, false},
    {"mid_dist", "Mid distortion",
     "How hard the mid band's curve bends: 1 keeps it clean up to full scale, where every band "
     "clips; higher values bend it sooner, 30 is nearly square.",
     "mid", PortUnit::None, 1.0f, 30.0f, 1.0f, false},
    {"high_dist", "High distortion",
     "How hard the high band's curve bends: 1 keeps it clean up to full scale, where every band "
     "clips; higher values bend it sooner, 30 is nearly square.",
     "high", PortUnit::None, 1.0f, 30.0f, 1.0f, false},
    {"out_gain", "Output gain",
     "Gain on the sum of the three bands, which can reach three times full scale before it.",
     nullptr, PortUnit::Decibels, -120.0f, 24.0f, 0.0f, false},
    {"enabled", "Enabled", "Off passes the input through unchanged, after a short crossfade.",
     nullptr, PortUnit::None, 0.0f, 1.0f, 1.0f, false},
};

// Rows of kControlPortInfo refer to these by symbol, not by position, so a symbol changed here
// must be changed there too. The output gain and Enabled have a null group and belong to none of
// them.
const PortGroupInfo kPortGroups[4] = {
    {"split", "Band split", "The filter that splits the signal into low, mid and high bands."},
    {"low", "Low band", "The low band: what lies below the frequency."},
    {"mid", "Mid band", "The mid band: what lies around the frequency."},
    {"high", "High band", "The high band: what lies above the frequency."},
};

// Compares whole symbols, case included, so "mid_gain" gives 3 and "Mid gain" gives -1. The symbol
// must be a terminated string, not null.
int ControlPortIndex(const char* symbol) {
    for (std::uint32_t i = 0; i < kControlPorts; ++i)
        if (std::strcmp(symbol, kControlPortInfo[i].symbol) == 0) return int(i);
    // Callers must test for this before they index a table with the result.
    return -1;
}

}  // namespace vemra::lv2
