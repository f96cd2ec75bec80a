// The effect's nine parameters, held as one record and persisted as 36 little-endian bytes.
// Portable: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vemra {

// The parameter block, in the order of the persisted record. Any value is stored and used
// unchanged: the object enforces no range (the editor's ranges are its own business).
struct EffectState {
    float Frequency;  // Hz; the filter's centre, divided by the sample rate
    float QWidth;     // damping: factor on the band-pass memory in the high-pass value
    float LowGain;    // linear factors on the three bands before shaping
    float MidGain;
    float HighGain;
    float LowDist;    // exponents of the three shaping curves
    float MidDist;
    float HighDist;
    float OutGain;    // linear factor on the sum of the shaped bands
};
static_assert(sizeof(EffectState) == 36, "EffectState is nine packed floats");

// The one length that a saved record may have; every other length is refused.
constexpr std::size_t kEffectStateSize = 36;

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

// The nine field names in record order.
extern const char* const kEffectParameterNames[9];

}  // namespace vemra
