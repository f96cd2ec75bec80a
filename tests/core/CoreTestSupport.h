// What the tests share, in both trees: exact comparison of 32-bit results by bit pattern, the
// saved record as bytes, the processing's reference numbers, and (from their own headers) the
// music-like signals and the floating-point states hosts call in. Portable: no Windows header.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EffectState.h"
#include "HostFloatingPoint.h"
#include "MusicSignal.h"

namespace vemra::test {

// ---- Exact comparison --------------------------------------------------------------------

inline std::uint32_t Bits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

inline float FromBits(std::uint32_t b) {
    float v;
    std::memcpy(&v, &b, 4);
    return v;
}

inline std::string Show(float v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g (0x%08X)", double(v), unsigned(Bits(v)));
    return text;
}

inline ::testing::AssertionResult SameBits(const char*, const char* actualExpr, float expected,
                                           float actual) {
    if (Bits(expected) == Bits(actual)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actualExpr << ": got " << Show(actual) << ", expected " << Show(expected);
}

}  // namespace vemra::test

// EXPECT_BITS(expected, actual): the two floats have the same bit pattern.
#define EXPECT_BITS(expected, actual) EXPECT_PRED_FORMAT2(::vemra::test::SameBits, expected, actual)

namespace vemra::test {

// Sample by sample, by bit pattern, each failure naming its sample.
inline void ExpectSamples(const std::vector<float>& expected, const std::vector<float>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        EXPECT_BITS(expected[i], actual[i]);
    }
}

// ---- The saved record --------------------------------------------------------------------

// A fresh effect's 36 bytes: 100, the float nearest 0.1, then 1 seven times, little-endian.
inline constexpr std::uint8_t kDefaultRecord[kEffectStateSize] = {
    0x00, 0x00, 0xC8, 0x42, 0xCD, 0xCC, 0xCC, 0x3D, 0x00, 0x00, 0x80, 0x3F,
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F,
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F,
};

// The values of a record as its bytes order them (parameter i in bytes 4i to 4i + 3),
// read without the code's own table of fields.
inline std::array<float, kEffectParameterCount> RecordValues(const EffectState& state) {
    std::array<float, kEffectParameterCount> values;
    static_assert(sizeof state == sizeof values, "one float a parameter");
    std::memcpy(values.data(), &state, sizeof state);
    return values;
}

// ---- The processing's reference numbers ------------------------------------------------------

// What a fresh effect gives for a few short inputs, to the bit: Frequency 100, QWidth 0.1 and
// gains 1 throughout. They follow from the rounding points the product defines, so the kernel,
// vemra-render and the DLL must all give them.
struct ReferenceCase {
    const char* what;
    std::uint16_t channels;
    std::uint32_t rate;
    float outGain;
    float exponent;  // of all three bands
    std::vector<float> input, expected;
};

inline const std::vector<ReferenceCase>& ReferenceCases() {
    static const std::vector<ReferenceCase> cases = {
        {"mono impulse", 1, 44100, 1, 1, {1, 0, 0}, {1.01445043f, 0.0130021879f, 0.0129780909f}},
        {"mono impulse at 48000",
         1,
         48000,
         1,
         1,
         {1, 0, 0},
         {1.0132612f, 0.0119326031f, 0.0119126663f}},
        {"stereo, impulse left",
         2,
         44100,
         1,
         1,
         {1, 0, 0, 0, 0, 0},
         {1.01445043f, 0, 0.0130021879f, 0, 0.0129780909f, 0}},
        {"stereo, impulse right", 2, 44100, 1, 1, {0, 1, 0, 0}, {0, 1.01445043f, 0, 0.0130021879f}},
        {"zeros and -0", 1, 44100, 1, 1, {0.0f, -0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {"4.0: high clips", 1, 44100, 1, 1, {4.0f}, {1.05780184f}},
        {"1000: high and band clip", 1, 44100, 1, 1, {1000.0f}, {2.20299029f}},
        {"-1000", 1, 44100, 1, 1, {-1000.0f}, {-2.20299029f}},
        {"10^6: all clip", 1, 44100, 1, 1, {1e6f}, {3.0f}},
        {"1000 with OutGain 0.5", 1, 44100, 0.5f, 1, {1000.0f}, {1.10149515f}},
        {"exponents 2",
         1,
         44100,
         1,
         2,
         {0.5f, 0.5f, -0.25f},
         {0.764399707f, 0.778063118f, -0.417991638f}},
    };
    return cases;
}

// The case of that name.
inline const ReferenceCase& Reference(const char* what) {
    for (const ReferenceCase& c : ReferenceCases())
        if (std::strcmp(c.what, what) == 0) return c;
    ADD_FAILURE() << "no reference case " << what;
    return ReferenceCases().front();
}

// The mono impulse (1, 0, 0) at 44.1 kHz through a fresh effect.
inline const std::vector<float>& ImpulseResponse() { return Reference("mono impulse").expected; }

}  // namespace vemra::test
