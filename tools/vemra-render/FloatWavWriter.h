// Writes a 32-bit float WAV into an OutputTarget: the plain layout that every reader walks
// (RIFF, an 18-byte WAVEFORMATEX with format tag 3, fact, data), samples little-endian and bit
// for bit as given. Where the header cannot be written again once the sizes are known (a pipe,
// a device), it says 0xFFFFFFFF for them, as streaming writers do, and readers take the data to
// the end of the stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OutputTarget.h"

namespace vemra::render {

class FloatWavWriter {
public:
    // Writes a header for an empty file, or for a stream; Close fills in the sizes where it
    // can. Throws ToolError.
    FloatWavWriter(OutputTarget& file, int channels, int sampleRate);
    FloatWavWriter(const FloatWavWriter&) = delete;
    FloatWavWriter& operator=(const FloatWavWriter&) = delete;

    // The most frames a WAV file holds at this channel count: its sizes are 32-bit. A stream
    // says no size, and has no limit.
    static std::int64_t MaxFrames(int channels, bool streamed);

    static constexpr std::size_t kHeaderBytes = 58;  // RIFF 12, fmt 8 + 18, fact 8 + 4, data 8

    void Write(const float* samples, std::int64_t frames);  // throws ToolError
    void Close();  // writes what is buffered and the final sizes; throws ToolError

private:
    void Flush();
    std::array<unsigned char, kHeaderBytes> Header(bool sized) const;

    OutputTarget& file_;
    bool streamed_;
    int channels_;
    int sampleRate_;
    std::int64_t frames_ = 0;
    std::vector<unsigned char> pending_;
};

}  // namespace vemra::render
