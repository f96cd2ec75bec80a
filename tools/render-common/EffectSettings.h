// The parameters a render uses: the defaults or a saved 36-byte state, then each --set on top.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "EffectState.h"

namespace vemra::render {

// VALUE as the parameter's 32-bit value: the whole text must be a float that strtof reads
// ("0.5", "-3e2", "0x1p-3", "nan", "inf"). A finite text beyond the float range is refused
// rather than silently turned into infinity. Throws ToolError naming the --set.
float ParseParameterValue(const std::string& name, const std::string& text);

// Loads statePath (exactly 36 bytes) or takes the defaults, then applies the assignments in
// order. Throws ToolError for an unreadable or wrongly sized state, an unknown name or a bad
// value.
EffectState ResolveEffectState(const std::string& statePath,
                               const std::vector<std::pair<std::string, std::string>>& sets);

// The 36-byte record of the parameters, as a host saves it.
std::string EffectStateBytes(const EffectState& state);

}  // namespace vemra::render
