/*
 * Looks up oversampling settings in one table, by enum value, symbol or float index.
 */
#include "AliasSetting.h"

#include <cmath>
#include <cstring>

namespace vemra::alias {

// Rows must stand in the order of the enum's values, since InfoOf uses the value as the row
// number.
const AliasSettingInfo kAliasSettings[kAliasSettingCount] = {
    {AliasSetting::Off, "off", "Off", 1, 0},
    {AliasSetting::Times2, "2x", "2x oversampled", 2, 37},
    {AliasSetting::Times4, "4x", "4x oversampled", 4, 45},
    {AliasSetting::Times8, "8x", "8x oversampled", 8, 47},
};

const AliasSettingInfo& InfoOf(AliasSetting setting) {
    return kAliasSettings[int(setting) < kAliasSettingCount ? int(setting) : 0];
}

bool SettingOfSymbol(const char* symbol, AliasSetting& setting) {
    for (const AliasSettingInfo& info : kAliasSettings) {
        if (std::strcmp(info.symbol, symbol) == 0) {
            setting = info.setting;
            return true;
        }
    }
    // An unknown symbol leaves the caller's setting as it was.
    return false;
}

AliasSetting SettingOfIndex(float value) {
    if (!(value >= 0.5f)) return AliasSetting::Off;  // NaN too
    // Caught before rounding, so that infinity and huge values never reach lround.
    if (value >= float(kAliasSettingCount - 1)) return kAliasSettings[kAliasSettingCount - 1].setting;
    // 1.4 rounds to row 1, "2x"; 1.5 rounds up to row 2, "4x".
    return kAliasSettings[int(std::lround(value))].setting;
}

}  // namespace vemra::alias
