// A sound file read through libsndfile as 32-bit floats: integer samples are scaled into
// [-1, 1), float samples come through bit for bit, neither normalised nor clipped. IN may be a
// file, a FIFO or a device, or "-" for standard input; a stream is read to its end when its
// header does not say how long it is.
#pragma once

#include <sndfile.h>

#include "SoundSource.h"

namespace vemra::render {

class SoundFileReader : public SoundSource {
public:
    // Throws ToolError when the file is missing or not a sound file that libsndfile reads, or
    // when its header promises data that cannot be read; for "-", when standard input is
    // closed, open only for writing or a directory. Warns when the header and the file disagree
    // on the length.
    explicit SoundFileReader(std::string path);
    ~SoundFileReader() override;
    SoundFileReader(const SoundFileReader&) = delete;
    SoundFileReader& operator=(const SoundFileReader&) = delete;

    const std::string& name() const override { return path_; }
    int channels() const override { return info_.channels; }
    int sampleRate() const override { return info_.samplerate; }
    std::int64_t frames() const override { return frames_; }

    // Throws ToolError on a read error and when a file ends before its header said; a stream
    // that does gets a warning.
    std::int64_t Read(float* dest, std::int64_t count) override;

private:
    void Open(bool regular);
    void CheckHeaderLength(int fd);
    int FrameBytes() const;  // 0 for encodings without a fixed frame size

    std::string path_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    int fd_ = -1;
    std::int64_t frames_ = 0;  // INT64_MAX when unknown
    std::int64_t position_ = 0;
    bool drained_ = false;
};

}  // namespace vemra::render
