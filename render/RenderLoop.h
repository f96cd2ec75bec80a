// The host's buffer loop, offline: the source read one buffer after another, each handed to the
// effect and written out, a progress bar for long work, and a stop between two buffers when the
// user interrupts. What reads, processes and writes is each program's own; this is the order in
// which they are called, which both render commands share so that they fail alike.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ProgressBar.h"
#include "SoundSource.h"

namespace vemra::render {

class RenderLoop {
public:
    // [main thread] Takes a buffer of blockFrames frames (fewer for a shorter source). Throws
    // ToolError when the source is longer than maxFrames, the most that the output holds. The
    // label heads the progress bar ("rendering IN").
    RenderLoop(SoundSource& source, std::int32_t blockFrames, std::int64_t maxFrames,
               std::string label);
    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;

    using BufferStep = std::function<void(float* samples, std::int32_t frames)>;

    // [main thread] Hands every buffer of the source to `step`, which processes it in place and
    // writes it. Throws ToolError for an interrupt, a source that grows beyond maxFrames, or
    // whatever the source and `step` throw.
    void Run(const BufferStep& step);

    // [main thread] Once the output is closed: a last look for an interrupt, then the bar at
    // 100%. What is written may be committed after this.
    void Finish();

private:
    [[noreturn]] void TooLong() const;

    SoundSource& source_;
    std::int64_t maxFrames_;
    std::int64_t bufferFrames_;
    std::vector<float> buffer_;
    ProgressBar progress_;
};

}  // namespace vemra::render
