// The values a hostile host hands a plug-in, drawn from a seeded generator: NaNs with
// payloads, infinities, subnormals, zeros of both signs, negatives, huge and ordinary values.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace vemra::validate {

using Random = std::mt19937;

// Any 32-bit pattern, weighted towards NaNs, infinities, subnormals and zeros.
std::uint32_t HostileBits(Random& random);

// A signalling NaN of either sign and any payload.
std::uint32_t SignallingNan(Random& random);

// A finite output gain of any sign and magnitude up to 1e6 (zero and subnormals included),
// so that 3 x |OutGain| stays a finite float and bounds the output.
float FiniteGain(Random& random);

// `count` random bytes of hostile float words (and a ragged tail when count is not a multiple
// of 4).
std::vector<unsigned char> HostileRecord(Random& random, std::size_t count);

// Samples within [-1, 1], of every magnitude down to subnormals.
void FillSignal(Random& random, float* samples, std::size_t count);

}  // namespace vemra::validate
