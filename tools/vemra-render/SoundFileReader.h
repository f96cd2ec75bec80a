// A sound file read through libsndfile as 32-bit floats: integer samples are scaled into
// [-1, 1), float samples come through bit for bit, neither normalised nor clipped.
#pragma once

#include <sndfile.h>

#include "SoundSource.h"

namespace vemra::render {

class SoundFileReader : public SoundSource {
public:
    // Throws ToolError when the file is missing or not a sound file that libsndfile reads.
    explicit SoundFileReader(std::string path);
    ~SoundFileReader() override;
    SoundFileReader(const SoundFileReader&) = delete;
    SoundFileReader& operator=(const SoundFileReader&) = delete;

    const std::string& name() const override { return path_; }
    int channels() const override { return info_.channels; }
    int sampleRate() const override { return info_.samplerate; }
    std::int64_t frames() const override { return info_.frames; }

    // Throws ToolError on a read error and when the file ends before its header said.
    std::int64_t Read(float* dest, std::int64_t count) override;

private:
    void WarnIfLengthRepaired() const;

    std::string path_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    std::int64_t position_ = 0;
};

}  // namespace vemra::render
