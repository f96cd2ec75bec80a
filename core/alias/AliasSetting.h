// The anti-aliasing settings that the LV2 plug-ins and vemra-render offer beside the DLL's own
// processing, which has none: off (the core's bits), and the shapers run at 2, 4 or 8 times the
// rate, each sample of the higher rate shaped by the mean of the curve over its step (the
// curve's antiderivative). What each costs and buys: README-design.md.
// Portable: no Windows header.
#pragma once

#include <cstdint>

namespace vemra::alias {

enum class AliasSetting : std::uint8_t { Off, Times2, Times4, Times8 };

constexpr int kAliasSettingCount = 4;

struct AliasSettingInfo {
    AliasSetting setting;
    const char* symbol;     // for options and port values: "off", "2x", ...
    const char* label;      // as a host shows it
    int factor;             // the shapers' rate over the stream's (1 when off)
    std::uint32_t latency;  // whole frames the output lags the input
};

// The settings in order of increasing quality, Off first. The latencies are the halfband
// stages' (Halfband.h: 2M + 1 samples a stage at its lower rate), padded to whole frames
// (AliasProcessor.cpp); the tests find each in the output.
inline constexpr AliasSettingInfo kAliasSettings[kAliasSettingCount] = {
    {AliasSetting::Off, "off", "Off", 1, 0},
    {AliasSetting::Times2, "2x", "2x oversampled", 2, 37},
    {AliasSetting::Times4, "4x", "4x oversampled", 4, 45},
    {AliasSetting::Times8, "8x", "8x oversampled", 8, 47},
};
// The longest of them, for delays sized once.
constexpr std::uint32_t kMostAliasLatency = kAliasSettings[kAliasSettingCount - 1].latency;

// [any thread] The entry of a setting.
const AliasSettingInfo& InfoOf(AliasSetting setting);

// [any thread] The setting of that symbol ("off", "2x", "4x", "8x"); false for any other text.
bool SettingOfSymbol(const char* symbol, AliasSetting& setting);

// [any thread] The setting that a port value stands for: its index rounded, held to the range.
AliasSetting SettingOfIndex(float value);

}  // namespace vemra::alias
