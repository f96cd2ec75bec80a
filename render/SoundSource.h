// Where a render's samples come from: a sound file or a signal made in memory. Samples are
// 32-bit floats, frames interleaved left then right.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vemra::render {

class SoundSource {
public:
    virtual ~SoundSource() = default;

    virtual const std::string& name() const = 0;  // for messages
    virtual int channels() const = 0;
    virtual int sampleRate() const = 0;
    virtual std::int64_t frames() const = 0;  // INT64_MAX for a stream of unknown length

    // Fills dest with up to `count` frames and returns how many it gave: fewer only at the
    // end. Throws ToolError when the source cannot be read.
    virtual std::int64_t Read(float* dest, std::int64_t count) = 0;
};

// A signal already in memory.
class MemorySource : public SoundSource {
public:
    MemorySource(std::string name, int channels, int sampleRate, std::vector<float> samples)
        : name_(std::move(name)),
          channels_(channels),
          sampleRate_(sampleRate),
          samples_(std::move(samples)) {}

    const std::string& name() const override { return name_; }
    int channels() const override { return channels_; }
    int sampleRate() const override { return sampleRate_; }
    std::int64_t frames() const override { return std::int64_t(samples_.size()) / channels_; }

    std::int64_t Read(float* dest, std::int64_t count) override {
        const std::int64_t n = std::min(count, frames() - position_);
        std::memcpy(dest, samples_.data() + position_ * channels_,
                    std::size_t(n * channels_) * sizeof(float));
        position_ += n;
        return n;
    }

private:
    std::string name_;
    int channels_;
    int sampleRate_;
    std::vector<float> samples_;
    std::int64_t position_ = 0;
};

}  // namespace vemra::render
