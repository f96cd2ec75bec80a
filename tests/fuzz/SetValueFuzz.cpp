// The --set value parser on any text: it never fails but with its one line, and every value it
// takes is what glibc's correctly rounding strtof reads from the same text.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EffectSettings.h"
#include "ToolError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    float value;
    try {
        value = vemra::render::ParseParameterValue("OutGain", text);
    } catch (const vemra::render::ToolError&) {
        return 0;
    }
    if (text.find('\0') != std::string::npos) std::abort();
    char* end = nullptr;
    const float oracle = std::strtof(text.c_str(), &end);
    if (*end != '\0') std::abort();
    if (std::isnan(value)) {
        if (!std::isnan(oracle) || std::signbit(value) != std::signbit(oracle)) std::abort();
        return 0;
    }
    if (std::memcmp(&value, &oracle, 4) != 0) std::abort();
    return 0;
}
