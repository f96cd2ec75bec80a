/*
 * Finds a row of the settings table by enumerator, symbol or port value; InfoOf indexes it
 * directly, so rows must keep the enumerators' order.
 */
#include "AliasSetting.h"

#include <cmath>
#include <cstring>

namespace vemra::alias {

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
    // The caller's setting is left untouched.
    return false;
}

AliasSetting SettingOfIndex(float value) {
    if (!(value >= 0.5f)) return AliasSetting::Off;  // NaN too
    if (value >= float(kAliasSettingCount - 1))
        return kAliasSettings[kAliasSettingCount - 1].setting;
    // Between 0.5 and 3 here, halves rounding up: 0.5 gives 1, 2.5 gives 3.
    return kAliasSettings[int(std::lround(value))].setting;
}

}  // namespace vemra::alias
