// The parameters a render uses: the defaults or a saved 36-byte state, then each --set on top.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "EffectState.h"

namespace vemra::render {

// VALUE as the parameter's 32-bit value, correctly rounded: the whole text must be a decimal
// or hexadecimal float ("0.5", "-3e2", "0x1p-3", "1e-45"), "inf", "infinity" or "nan" (any
// case, with an optional sign). A spelling of a nonzero number that would round to 0 or to
// infinity is refused, as is a NaN payload ("nan(123)"), rather than silently turned into
// something else. The same text gives the same bits in both tools. Throws ToolError naming the
// --set.
float ParseParameterValue(const std::string& name, const std::string& text);

// The saved state in the file at `path` (exactly 36 bytes). Throws ToolError, its message
// starting with `where`, for a file that cannot be read or has another size.
EffectState ReadEffectStateFile(const std::string& path, const std::string& where);

// [main thread] Loads statePath (exactly 36 bytes) or takes the defaults, then applies the
// assignments in order. Throws ToolError for an unreadable or wrongly sized state, a missing or
// unknown name or a bad value. A value that is NaN or infinite is kept, since the effect takes
// any float, with a warning for each that names it and says what it does to the output
// ("OutGain is NaN: used as given, it makes every sample of the output NaN").
EffectState ResolveEffectState(const std::string& statePath,
                               const std::vector<std::pair<std::string, std::string>>& sets);

// "Frequency, QWidth, ..., OutGain": the parameters' names in record order.
std::string ParameterNameList();

// The 36-byte record of the parameters, as a host saves it.
std::string EffectStateBytes(const EffectState& state);

}  // namespace vemra::render
