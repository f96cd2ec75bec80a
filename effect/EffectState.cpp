/*
 * Turns the parameter record into its saved bytes and back, and finds a field by name. The save,
 * load and lookup loops walk kFields, where index i is the field's place in the record and 4 * i
 * its byte offset. kEffectParameterNames must keep the same order, or a lookup would return
 * another field.
 */
#include "EffectState.h"

#include <cstring>

namespace vemra {

const char* const kEffectParameterNames[9] = {
    "Frequency", "QWidth", "LowGain", "MidGain", "HighGain",
    "LowDist", "MidDist", "HighDist", "OutGain",
};

EffectState DefaultEffectState() {
    return EffectState{100.0f, 0.1f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
}

namespace {

// The fields in record order.
float EffectState::* const kFields[9] = {
    &EffectState::Frequency, &EffectState::QWidth,   &EffectState::LowGain,
    &EffectState::MidGain,   &EffectState::HighGain, &EffectState::LowDist,
    &EffectState::MidDist,   &EffectState::HighDist, &EffectState::OutGain,
};

}  // namespace

bool SaveEffectState(const EffectState& state, void* dest, std::size_t size) {
    if (size != kEffectStateSize) return false;
    auto* out = static_cast<unsigned char*>(dest);
    for (int i = 0; i < 9; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &(state.*kFields[i]), 4);
        // Shifting fixes the byte order whatever the CPU's: 100.0f has bits 0x42C80000 and is
        // stored as 00 00 C8 42.
        for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
    return true;
}

bool LoadEffectState(EffectState& state, const void* src, std::size_t size) {
    if (size != kEffectStateSize) return false;
    const auto* in = static_cast<const unsigned char*>(src);
    for (int i = 0; i < 9; ++i) {
        std::uint32_t bits = 0;
        for (int b = 0; b < 4; ++b) bits |= std::uint32_t(in[4 * i + b]) << (8 * b);
        std::memcpy(&(state.*kFields[i]), &bits, 4);
    }
    return true;
}

float* EffectParameter(EffectState& state, const char* name) {
    // The match is case-sensitive, and the pointer aims into state itself, so writing through it
    // changes the record.
    for (int i = 0; i < 9; ++i)
        if (std::strcmp(name, kEffectParameterNames[i]) == 0) return &(state.*kFields[i]);
    return nullptr;
}

}  // namespace vemra
