/*
 * Builds the format in which a source is offered to the effect, and the error that quotes the same
 * source's channels and rate when that format is refused.
 */
#include "HostFormat.h"

#include <cstdint>
#include <string>

namespace vemra::render {

StreamFormat HostFormat(const SoundSource& source) {
    const int channels = source.channels();
    // The range check has to precede the cast: 65537 channels would wrap to 1 and pass as mono.
    return FloatStreamFormat(channels > 0xFFFF ? 0 : std::uint16_t(channels),
                             std::uint32_t(source.sampleRate()));
}

ToolError FormatRefused(const SoundSource& source) {
    const int ch = source.channels();
    const std::string described =
        (ch == 1 ? std::string("1 channel") : std::to_string(ch) + " channels") + " at " +
        std::to_string(source.sampleRate()) + " Hz";
    return ToolError(source.name() +
                         ": the effect takes mono or stereo at more than 44000 Hz, "
                         "not " +
                         described,
                     kExitRefused);
}

}  // namespace vemra::render
