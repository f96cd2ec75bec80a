// The stream header a host hands a plug-in: the 18 bytes of a WAVEFORMATEX, as the effect's own
// StreamFormat lays them out.
#pragma once

#include <windows.h>

#include <cstring>

#include "StreamFormat.h"

static_assert(sizeof(vemra::StreamFormat) == 18, "the header's 18 bytes");

// [any thread] The same bytes, as a host passes them.
inline WAVEFORMATEX WaveHeader(const vemra::StreamFormat& stream) {
    WAVEFORMATEX header{};
    std::memcpy(&header, &stream, sizeof stream);
    return header;
}

// [any thread] The header of a 32-bit float stream of this many channels at this rate.
inline WAVEFORMATEX FloatHeader(WORD channels, DWORD rate) {
    return WaveHeader(vemra::FloatStreamFormat(channels, rate));
}

// [any thread] The first 18 bytes of a header, as the effect keeps them.
inline vemra::StreamFormat StreamFormatOf(const WAVEFORMATEX& header) {
    vemra::StreamFormat stream;
    std::memcpy(&stream, &header, sizeof stream);
    return stream;
}
