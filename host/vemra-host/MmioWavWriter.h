// Writes a 32-bit float WAV through Windows' RIFF services (mmio) into an OutputFile's
// temporary: RIFF, an 18-byte WAVEFORMATEX with format tag 3, fact, data, samples bit for bit.
// The same bytes as the native tool writes for the same samples.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

#include "OutputFile.h"

class MmioWavWriter {
public:
    // Writes the header of an empty file; Close fills in the sizes. Throws ToolError.
    MmioWavWriter(OutputFile& file, int channels, int sampleRate);
    ~MmioWavWriter();
    MmioWavWriter(const MmioWavWriter&) = delete;
    MmioWavWriter& operator=(const MmioWavWriter&) = delete;

    // The most frames the file can hold: mmio addresses it with 32-bit signed offsets.
    static std::int64_t MaxFrames(int channels);

    void Write(const float* samples, std::int64_t frames);  // throws ToolError
    void Close();  // writes the final sizes and closes; throws ToolError

private:
    [[noreturn]] void Fail(const char* what);

    OutputFile& file_;
    HMMIO mmio_ = nullptr;
    MMCKINFO riff_ = {};
    MMCKINFO data_ = {};
    LONG factValueAt_ = 0;
    int channels_;
    std::int64_t frames_ = 0;
};
