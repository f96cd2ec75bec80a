#include "RenderLoop.h"

#include <algorithm>

#include "Interrupt.h"
#include "ToolError.h"

namespace vemra::render {

namespace {

// 0 for a stream that does not say how long it is (libsndfile's INT64_MAX).
std::int64_t KnownLength(const SoundSource& source) {
    return source.frames() == INT64_MAX ? 0 : source.frames();
}

}  // namespace

RenderLoop::RenderLoop(SoundSource& source, std::int32_t blockFrames, std::int64_t maxFrames,
                       std::string label)
    : source_(source),
      maxFrames_(maxFrames),
      // A buffer longer than the whole source would only waste memory.
      bufferFrames_(
          std::max<std::int64_t>(1, std::min<std::int64_t>(blockFrames, source.frames()))),
      progress_(std::move(label), KnownLength(source), source.sampleRate()) {
    // Refused before the buffer is taken and before anything is written.
    if (KnownLength(source) > maxFrames_) TooLong();
    buffer_.resize(std::size_t(bufferFrames_) * std::size_t(source.channels()));
}

void RenderLoop::Run(const BufferStep& step) {
    std::int64_t done = 0;
    for (;;) {
        ThrowIfInterrupted();
        const std::int64_t n = source_.Read(buffer_.data(), bufferFrames_);
        if (n == 0) break;
        if (done + n > maxFrames_) TooLong();
        step(buffer_.data(), std::int32_t(n));
        done += n;
        progress_.Update(done);
    }
}

void RenderLoop::Finish() {
    ThrowIfInterrupted();
    progress_.Finish();
}

void RenderLoop::TooLong() const {
    throw ToolError(source_.name() + ": too long for a WAV file (more than " +
                    std::to_string(maxFrames_) + " frames)");
}

}  // namespace vemra::render
