/*
 * Measures how much of a file's tail is well-formed chunks, and words the messages about lengths
 * that disagree. Everything is computed from the arguments alone, and a frame size must not be
 * zero because it divides.
 */
#include "SourceLength.h"

namespace vemra::render {

std::size_t ChunkedLength(const std::string& tail) {
    std::size_t at = 0;
    // A chunk header takes 8 bytes: a four-character name, then the size of its body.
    while (at + 8 <= tail.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(tail.data() + at);
        // A name outside printable ASCII ends the walk, and the chunks before it still count.
        for (int i = 0; i < 4; ++i)
            if (p[i] < 0x20 || p[i] >= 0x7F) return at;
        // Little-endian, widened to 64 bits so that the sum below cannot wrap.
        const std::uint64_t size = std::uint64_t(p[4]) | std::uint64_t(p[5]) << 8 |
                                   std::uint64_t(p[6]) << 16 | std::uint64_t(p[7]) << 24;
        if (at + 8 + size > tail.size()) return at;
        // An odd body is followed by a pad byte that is not counted in its size.
        at += 8 + std::size_t(size) + (size & 1);
    }
    // The last pad byte may be absent: a 3-byte body in an 11-byte tail moves at to 12, and 11 is
    // returned.
    return at >= tail.size() ? tail.size() : at;
}

namespace {

std::string Bytes(std::int64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

std::string PartialFrame(std::int64_t bytes) { return " and a partial frame of " + Bytes(bytes); }

}  // namespace

std::string PromisesMoreThanHeld(const std::string& name, std::int64_t promisedBytes,
                                 std::int64_t heldBytes, std::int64_t frameBytes) {
    const std::string held = std::to_string(heldBytes / frameBytes);
    // With 8-byte frames, 1003 promised bytes are 125 frames and 3 bytes over.
    const std::int64_t promisedPart = promisedBytes % frameBytes, heldPart = heldBytes % frameBytes;
    return name + ": its header promises " + std::to_string(promisedBytes / frameBytes) +
           " frames" + (promisedPart ? PartialFrame(promisedPart) : "") + " but the file holds " +
           held + (heldPart ? " frames" + PartialFrame(heldPart) : "") + "; taking those " + held;
}

std::string PartialFrameAtEnd(const std::string& name, std::int64_t dataBytes,
                              std::int64_t frameBytes) {
    const std::int64_t part = dataBytes % frameBytes;
    if (part == 0) return "";
    return name + ": its data ends in a partial frame of " + Bytes(part) + ", which is not read";
}

std::string DataBeyondHeader(const std::string& name, std::int64_t bytes, std::int64_t frames) {
    return name + ": " + std::to_string(bytes) + " bytes after the " + std::to_string(frames) +
           " frames that its header gives are not read";
}

std::string StreamEndsEarly(const std::string& name, std::int64_t got, std::int64_t promised) {
    return name + ": the stream ends after " + std::to_string(got) + " of the " +
           std::to_string(promised) + " frames that its header promises";
}

}  // namespace vemra::render
