/*
 * Runs buffers through a processor whose output lags by a fixed latency and hides that lag from
 * the writer: the leading frames are dropped and Finish, called once after the last buffer, pushes
 * the tail out, so as many frames are written as came in.
 */
#include "AliasedRender.h"

#include <vector>

#include "PlainKernel.h"

namespace vemra::render {

AliasedRender::AliasedRender(alias::AliasSetting setting, const EffectState& params,
                             const StreamFormat& format)
    : processor_(setting),
      params_(params),
      f_(FilterCoefficient(kPi, params.Frequency, format.nSamplesPerSec)),
      stereo_(format.nChannels != 1),
      toDrop_(alias::InfoOf(setting).latency) {}

void AliasedRender::Buffer(float* samples, std::int32_t frames, const Writer& write) {
    if (frames <= 0) return;
    processor_.Process(params_, f_, filter_, samples, std::size_t(frames), stereo_);
    // With 50 frames to drop and buffers of 32, the first writes nothing and the second skips 18
    // and writes 14.
    const std::int64_t dropped = toDrop_ < frames ? toDrop_ : frames;
    toDrop_ -= dropped;
    if (dropped < frames) write(samples + dropped * (stereo_ ? 2 : 1), frames - dropped);
}

// At zero latency the vector is empty and Buffer returns at once.
void AliasedRender::Finish(const Writer& write) {
    std::vector<float> silence(std::size_t(alias::InfoOf(processor_.Setting()).latency) *
                               (stereo_ ? 2 : 1));
    Buffer(silence.data(), std::int32_t(silence.size() / (stereo_ ? 2 : 1)), write);
}

}  // namespace vemra::render
