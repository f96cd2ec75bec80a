// Writes a 32-bit float WAV into a ReplacingFile: the plain layout that every reader walks
// (RIFF, an 18-byte WAVEFORMATEX with format tag 3, fact, data), samples little-endian and bit
// for bit as given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ReplacingFile.h"

namespace vemra::render {

class FloatWavWriter {
public:
    // Writes a header for an empty file; Close fills in the sizes. Throws ToolError.
    FloatWavWriter(ReplacingFile& file, int channels, int sampleRate);
    FloatWavWriter(const FloatWavWriter&) = delete;
    FloatWavWriter& operator=(const FloatWavWriter&) = delete;

    // The most frames a WAV file holds at this channel count: its sizes are 32-bit.
    static std::int64_t MaxFrames(int channels);

    static constexpr std::size_t kHeaderBytes = 58;  // RIFF 12, fmt 8 + 18, fact 8 + 4, data 8

    void Write(const float* samples, std::int64_t frames);  // throws ToolError
    void Close();  // writes what is buffered and the final sizes; throws ToolError

private:
    void Flush();
    std::array<unsigned char, kHeaderBytes> Header() const;

    ReplacingFile& file_;
    int channels_;
    int sampleRate_;
    std::int64_t frames_ = 0;
    std::vector<unsigned char> pending_;
};

}  // namespace vemra::render
