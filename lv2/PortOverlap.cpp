#include "PortOverlap.h"

#include <cstring>

namespace vemra::lv2 {

namespace {

std::uintptr_t Address(const float* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Whether [a, a + bytes) and [b, b + bytes) share a byte.
bool Overlap(const float* a, const float* b, std::uintptr_t bytes) {
    return Address(a) < Address(b) + bytes && Address(b) < Address(a) + bytes;
}

// Whether out begins strictly inside in: writing it chunk by chunk overtakes the reading.
bool BeginsInside(const float* out, const float* in, std::uintptr_t bytes) {
    return Address(in) < Address(out) && Address(out) < Address(in) + bytes;
}

}  // namespace

StereoPorts UntangledPorts(const StereoPorts& ports, std::uint32_t frames,
                           std::uint32_t chunkFrames) {
    const std::uintptr_t bytes = std::uintptr_t(frames) * sizeof(float);
    if (frames <= chunkFrames) return ports;  // one chunk: everything read before anything written
    bool overtakes = false;
    for (const float* out : ports.out)
        for (const float* in : ports.in) overtakes = overtakes || BeginsInside(out, in, bytes);
    if (!overtakes) return ports;
    // The channel moved first must leave the other's input alone.
    int first;
    if (!Overlap(ports.out[0], ports.in[1], bytes)) {
        first = 0;
    } else if (!Overlap(ports.out[1], ports.in[0], bytes)) {
        first = 1;
    } else {
        return ports;  // what no order untangles: the host's longest block fits the chunk
    }
    const int second = 1 - first;
    std::memmove(ports.out[first], ports.in[first], bytes);
    std::memmove(ports.out[second], ports.in[second], bytes);
    return StereoPorts{{ports.out[0], ports.out[1]}, {ports.out[0], ports.out[1]}};
}

}  // namespace vemra::lv2
