// The effect's nine parameters, held as one record and persisted as 36 little-endian bytes.
// Portable: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vemra {

// The nine parameters in record order, each with its default: the one list from which the
// record's fields, their names and defaults, and IDistortionParams' property operations (a get_
// and a put_ each, slots 7 to 24 in this order) follow. Use: VEMRA_EFFECT_PARAMETERS(X) with
// X(Name, Default). Any value is stored and used unchanged: the object enforces no range (the
// editor's ranges are its own business).
#define VEMRA_EFFECT_PARAMETERS(X)                                                      \
    X(Frequency, 100.0f) /* Hz; the filter's centre, divided by the sample rate */      \
    X(QWidth, 0.1f)      /* damping: factor on the band-pass memory in the high-pass */ \
    X(LowGain, 1.0f)     /* linear factors on the three bands before shaping */         \
    X(MidGain, 1.0f)                                                                    \
    X(HighGain, 1.0f)                                                                   \
    X(LowDist, 1.0f) /* exponents of the three shaping curves */                        \
    X(MidDist, 1.0f)                                                                    \
    X(HighDist, 1.0f)                                                                   \
    X(OutGain, 1.0f) /* linear factor on the sum of the shaped bands */

// The parameter block, in the order of the persisted record: params.MidGain and so on.
struct EffectState {
#define VEMRA_EFFECT_FIELD(Name, Default) float Name;
    VEMRA_EFFECT_PARAMETERS(VEMRA_EFFECT_FIELD)
#undef VEMRA_EFFECT_FIELD
};

#define VEMRA_EFFECT_ONE(Name, Default) +1
constexpr int kEffectParameterCount = 0 VEMRA_EFFECT_PARAMETERS(VEMRA_EFFECT_ONE);
#undef VEMRA_EFFECT_ONE

// The one length that a saved record may have, four bytes a parameter; every other length is
// refused. The same number as text, for messages and help ("a 36-byte saved state").
constexpr std::size_t kEffectStateSize = 4 * kEffectParameterCount;
static_assert(sizeof(EffectState) == kEffectStateSize, "EffectState is packed floats");
#define VEMRA_EFFECT_STATE_SIZE_TEXT "36"
constexpr std::size_t DecimalOf(const char* text, std::size_t value = 0) {
    return *text ? DecimalOf(text + 1, value * 10 + std::size_t(*text - '0')) : value;
}
static_assert(DecimalOf(VEMRA_EFFECT_STATE_SIZE_TEXT) == kEffectStateSize, "the size as text");

// The field names and the fields themselves, in record order.
#define VEMRA_EFFECT_NAME(Name, Default) #Name,
inline constexpr const char* kEffectParameterNames[kEffectParameterCount] = {
    VEMRA_EFFECT_PARAMETERS(VEMRA_EFFECT_NAME)};
#undef VEMRA_EFFECT_NAME
#define VEMRA_EFFECT_MEMBER(Name, Default) &EffectState::Name,
inline constexpr float EffectState::*kEffectParameterFields[kEffectParameterCount] = {
    VEMRA_EFFECT_PARAMETERS(VEMRA_EFFECT_MEMBER)};
#undef VEMRA_EFFECT_MEMBER

// Frequency 100, QWidth the float nearest 0.1, everything else 1.
EffectState DefaultEffectState();

// Writes the record byte for byte, little-endian. Returns false, writing nothing, unless
// size is exactly 36.
bool SaveEffectState(const EffectState& state, void* dest, std::size_t size);

// Reads a record byte for byte. Returns false, leaving state as it was, unless size is
// exactly 36.
bool LoadEffectState(EffectState& state, const void* src, std::size_t size);

// Named access for tools and tests: the field of that name, or null for an unknown name.
float* EffectParameter(EffectState& state, const char* name);

}  // namespace vemra
