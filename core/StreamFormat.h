// The effect's copy of the stream header that the host last set: the 18 bytes of a
// WAVEFORMATEX, without extension bytes. Portable: no Windows header.
#pragma once

#include <cstdint>

namespace vemra {

#pragma pack(push, 1)
struct StreamFormat {
    std::uint16_t wFormatTag;
    std::uint16_t nChannels;       // 1 is mono; 2 or more is interleaved stereo
    std::uint32_t nSamplesPerSec;  // the filter coefficient's divisor
    std::uint32_t nAvgBytesPerSec;
    std::uint16_t nBlockAlign;
    std::uint16_t wBitsPerSample;
    std::uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(StreamFormat) == 18, "StreamFormat is the 18-byte WAVEFORMATEX header");

constexpr std::uint16_t kFormatIeeeFloat = 3;

// The formats the effect accepts: IEEE float, 32 bits, 1 or 2 channels, more than
// 44000 samples per second. Nothing else of the header is looked at.
inline bool IsAcceptedFormat(const StreamFormat& f) {
    return f.wFormatTag == kFormatIeeeFloat && f.wBitsPerSample == 32 &&
           (f.nChannels == 1 || f.nChannels == 2) && f.nSamplesPerSec > 44000u;
}

// The formats whose buffers the processing can touch without leaving them: 32-bit samples, at
// least one channel and a rate to divide by. Mono takes n floats and stereo 2n (with three
// channels or more, the first 2n of the buffer), so nothing outside n frames of the format is
// read or written. Any other stored format leaves the buffer and the filter memory alone.
inline bool IsProcessableFormat(const StreamFormat& f) {
    return f.wBitsPerSample == 32 && f.nChannels >= 1 && f.nSamplesPerSec != 0;
}

// The header a host builds for a float stream of this many channels at this rate.
inline StreamFormat FloatStreamFormat(std::uint16_t channels, std::uint32_t rate) {
    StreamFormat f{};
    f.wFormatTag = kFormatIeeeFloat;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nBlockAlign = static_cast<std::uint16_t>(channels * 4);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.wBitsPerSample = 32;
    f.cbSize = 0;
    return f;
}

}  // namespace vemra
