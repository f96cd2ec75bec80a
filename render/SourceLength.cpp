#include "SourceLength.h"

namespace vemra::render {

std::size_t ChunkedLength(const std::string& tail) {
    std::size_t at = 0;
    while (at + 8 <= tail.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(tail.data() + at);
        for (int i = 0; i < 4; ++i)
            if (p[i] < 0x20 || p[i] >= 0x7F) return at;
        const std::uint64_t size = std::uint64_t(p[4]) | std::uint64_t(p[5]) << 8 |
                                   std::uint64_t(p[6]) << 16 | std::uint64_t(p[7]) << 24;
        if (at + 8 + size > tail.size()) return at;
        at += 8 + std::size_t(size) + (size & 1);
    }
    return at >= tail.size() ? tail.size() : at;
}

std::string PromisesMoreThanHeld(const std::string& name, std::int64_t promised, std::int64_t held) {
    const std::string h = std::to_string(held);
    return name + ": its header promises " + std::to_string(promised) + " frames but the file holds " +
           h + "; taking those " + h;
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
