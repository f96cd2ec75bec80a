/*
 * Turns draws from a seeded generator into awkward float bit patterns, gains, records and samples.
 * HostileRecord strings together words from HostileBits, while the other functions draw for
 * themselves. How many draws a call makes depends only on the requested count, so equal seeds give
 * equal values, and an added draw shifts what later calls on the same generator return.
 */
#include "RandomValues.h"

#include <cmath>
#include <cstring>

namespace vemra::validate {

std::uint32_t HostileBits(Random& random) {
    const std::uint32_t bits = random();
    const std::uint32_t sign = random() & 0x80000000u;
    switch (random() % 10) {
    case 0:
        // Setting bit 0 keeps the mantissa from being zero, which would make this an infinity.
        return sign | 0x7F800000u | (bits & 0x007FFFFFu) |
               1u;  // NaN, quiet or signalling, any payload
    case 1:
        return sign | 0x7F800000u;  // an infinity
    case 2:
        return sign | (bits & 0x007FFFFFu);  // subnormal or zero
    case 3:
        return sign;  // +0 or -0
    case 4:
        return sign | 0x7F7FFFFFu;  // the largest float
    case 5:
        return bits;  // anything
    default: {        // ordinary magnitudes, 1e-6 to 1e6
        const float value =
            std::ldexp(1.0f + (bits & 0xFFFF) / 65536.0f, static_cast<int>(bits >> 16) % 41 - 20);
        std::uint32_t out;
        std::memcpy(&out, &value, 4);
        return out | sign;
    }
    }
}

std::uint32_t SignallingNan(Random& random) {
    const std::uint32_t bits = random();
    // Bit 22, the quiet bit, is masked out; bit 0 then keeps the mantissa nonzero.
    return (bits & 0x80000000u) | 0x7F800000u | (bits & 0x003FFFFFu) | 1u;
}

float FiniteGain(Random& random) {
    const std::uint32_t bits = random();
    const float sign = (bits & 1) ? -1.0f : 1.0f;
    switch (random() % 6) {
    case 0:
        return 0.0f * sign;
    case 1: {
        float v;
        std::uint32_t b = (bits >> 1) & 0x007FFFFFu;
        std::memcpy(&v, &b, 4);
        return v * sign;
    }
    default:
        // The exponent runs from -20 to 19, so the magnitude stays below 2^20.
        return sign * std::ldexp(1.0f + ((bits >> 1) & 0xFFFF) / 65536.0f,
                                 static_cast<int>(bits >> 17) % 40 - 20);
    }
}

std::vector<unsigned char> HostileRecord(Random& random, std::size_t count) {
    std::vector<unsigned char> record(count);
    for (std::size_t at = 0; at < count; at += 4) {
        const std::uint32_t word = HostileBits(random);
        // With a count of 10, the third word gives only its first two bytes.
        std::memcpy(record.data() + at, &word, std::min<std::size_t>(4, count - at));
    }
    return record;
}

void FillSignal(Random& random, float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t bits = random();
        const float sign = (bits & 1) ? -1.0f : 1.0f;
        switch (bits % 16) {
        case 0:
            samples[i] = 0.0f * sign;
            break;
        case 1:
            samples[i] = sign;
            break;
        case 2:
            // From 2^-130 down to 2^-148, all below the smallest normal float, 2^-126.
            samples[i] = sign * std::ldexp(1.0f, -130 - static_cast<int>((bits >> 4) % 19));
            break;
        default:
            samples[i] = sign * static_cast<float>((bits >> 8) % 16777216) / 16777216.0f;
            break;
        }
    }
}

}  // namespace vemra::validate
