// Exact comparison of 32-bit results: by bit pattern, with both values shown on failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace vemra::test {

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
#define EXPECT_BITS(expected, actual) \
    EXPECT_PRED_FORMAT2(::vemra::test::SameBits, expected, actual)
