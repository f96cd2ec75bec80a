/*
 * Creates, saves, loads and looks up the parameter record through tables expanded from one list,
 * so saving and loading visit the fields in the same order and parameter i always takes bytes 4i
 * to 4i + 3.
 */
#include "EffectState.h"

#include <cstring>

namespace vemra {

EffectState DefaultEffectState() {
#define VEMRA_EFFECT_DEFAULT(Name, Default) Default,
    return EffectState{VEMRA_EFFECT_PARAMETERS(VEMRA_EFFECT_DEFAULT)};
#undef VEMRA_EFFECT_DEFAULT
}

bool SaveEffectState(const EffectState& state, void* dest, std::size_t size) {
    if (size != kEffectStateSize) return false;
    auto* out = static_cast<unsigned char*>(dest);
    for (int i = 0; i < kEffectParameterCount; ++i) {
        std::uint32_t bits;
        // Copying bits, not converting the value, keeps NaNs and negative zero intact: 1.0f is
        // 0x3F800000, stored as 00 00 80 3F.
        std::memcpy(&bits, &(state.*kEffectParameterFields[i]), 4);
        for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
    return true;
}

bool LoadEffectState(EffectState& state, const void* src, std::size_t size) {
    if (size != kEffectStateSize) return false;
    const auto* in = static_cast<const unsigned char*>(src);
    for (int i = 0; i < kEffectParameterCount; ++i) {
        std::uint32_t bits = 0;
        // Widened before the shift: a byte promotes to int, where 0x80 shifted by 24 would not
        // fit.
        for (int b = 0; b < 4; ++b) bits |= std::uint32_t(in[4 * i + b]) << (8 * b);
        std::memcpy(&(state.*kEffectParameterFields[i]), &bits, 4);
    }
    return true;
}

float* EffectParameter(EffectState& state, const char* name) {
    for (int i = 0; i < kEffectParameterCount; ++i)
        if (std::strcmp(name, kEffectParameterNames[i]) == 0)
            return &(state.*kEffectParameterFields[i]);
    return nullptr;
}

}  // namespace vemra
