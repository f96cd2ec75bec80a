// A WAV file read through Windows' RIFF services (mmio) as 32-bit floats, the way the native
// tool reads its input: integer samples are scaled into [-1, 1) by 2^-(bits-1) (8-bit ones are
// unsigned around 128), float samples come through bit for bit, doubles are rounded to float.
// Plain and extensible headers, PCM of 8, 16, 24 and 32 bits, IEEE float of 32 and 64.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SoundSource.h"

class MmioWavReader : public vemra::render::SoundSource {
public:
    // Throws ToolError when the file is missing or not a WAV file that can be read. A file cut
    // short of what its header says is read as far as it goes, with a warning on stderr.
    explicit MmioWavReader(std::string path);
    ~MmioWavReader() override;
    MmioWavReader(const MmioWavReader&) = delete;
    MmioWavReader& operator=(const MmioWavReader&) = delete;

    const std::string& name() const override { return path_; }
    int channels() const override { return channels_; }
    int sampleRate() const override { return sampleRate_; }
    std::int64_t frames() const override { return frames_; }

    // Throws ToolError on a read error and when the file ends before its header said.
    std::int64_t Read(float* dest, std::int64_t count) override;

private:
    enum class Encoding { Unsigned8, Signed16, Signed24, Signed32, Float32, Float64 };

    [[noreturn]] void Refuse(const std::string& reason) const;
    void ReadHeader();
    void WarnOfBytesAfterData(const MMCKINFO& data, LONG fileSize);
    void Convert(const unsigned char* bytes, float* dest, std::int64_t samples) const;

    std::string path_;
    HMMIO file_ = nullptr;
    int channels_ = 0;
    int sampleRate_ = 0;
    Encoding encoding_ = Encoding::Float32;
    int sampleBytes_ = 4;
    std::int64_t frames_ = 0;
    std::int64_t position_ = 0;
    std::vector<unsigned char> bytes_;
};
