#include "Render.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "DistortionKernel.h"
#include "EffectSettings.h"
#include "FloatWavWriter.h"
#include "Interrupt.h"
#include "ProgressBar.h"
#include "ReplacingFile.h"
#include "StreamFormat.h"
#include "ToolError.h"

namespace vemra::render {

namespace {

// The format a host offers the effect for this source: it always hands over 32-bit floats.
// A channel count beyond 16 bits is refused here rather than cut down to one that passes.
StreamFormat HostFormat(const SoundSource& source) {
    const int channels = source.channels();
    return FloatStreamFormat(channels > 0xFFFF ? 0 : std::uint16_t(channels),
                             std::uint32_t(source.sampleRate()));
}

std::string Describe(const SoundSource& source) {
    const int ch = source.channels();
    return (ch == 1 ? std::string("1 channel") : std::to_string(ch) + " channels") + " at " +
           std::to_string(source.sampleRate()) + " Hz";
}

// One pass over the source, buffer by buffer; the effect runs when params is given.
void Transfer(SoundSource& source, const std::string& outPath, std::int32_t blockFrames,
              const EffectState* params, const StreamFormat& format,
              ReplacingFile* stateFile) {
    const int channels = source.channels();
    const std::int64_t total = source.frames();
    const std::int64_t maxFrames = FloatWavWriter::MaxFrames(channels);
    const bool lengthKnown = total != INT64_MAX;  // libsndfile's word for a stream
    if (lengthKnown && total > maxFrames)
        throw ToolError(source.name() + ": too long for a WAV file (more than " +
                        std::to_string(maxFrames) + " frames)");

    // A buffer longer than the whole file would only waste memory.
    const std::int64_t bufferFrames = std::max<std::int64_t>(1, std::min<std::int64_t>(blockFrames, total));
    std::vector<float> buffer(std::size_t(bufferFrames) * channels);

    ReplacingFile out(outPath);
    FloatWavWriter writer(out, channels, source.sampleRate());
    ProgressBar progress((params ? "rendering " : "writing ") + source.name(),
                         lengthKnown ? total : 0, source.sampleRate());

    FilterState filter{};  // one memory for the whole stream, as the effect object keeps it
    std::int64_t done = 0;
    for (;;) {
        ThrowIfInterrupted();
        const std::int64_t n = source.Read(buffer.data(), bufferFrames);
        if (n == 0) break;
        if (done + n > maxFrames)
            throw ToolError(source.name() + ": too long for a WAV file (more than " +
                            std::to_string(maxFrames) + " frames)");
        if (params) ProcessBuffer(*params, format, kPi, filter, buffer.data(), std::int32_t(n));
        writer.Write(buffer.data(), n);
        done += n;
        progress.Update(done);
    }
    writer.Close();
    ThrowIfInterrupted();
    progress.Finish();
    out.Commit();
    if (stateFile) stateFile->Commit();
}

}  // namespace

void RenderThroughEffect(SoundSource& source, const std::string& outPath,
                         const RenderSettings& settings) {
    const StreamFormat format = HostFormat(source);
    if (!IsAcceptedFormat(format))
        throw ToolError(source.name() + ": the effect takes mono or stereo at more than 44000 Hz, "
                        "not " + Describe(source),
                        kExitRefused);

    // The state is written beside its target first, so that an unwritable path fails before
    // the render, and appears together with OUT.
    std::optional<ReplacingFile> stateFile;
    if (!settings.saveStatePath.empty()) {
        stateFile.emplace(settings.saveStatePath);
        const std::string bytes = EffectStateBytes(settings.params);
        stateFile->Write(bytes.data(), bytes.size());
    }
    Transfer(source, outPath, settings.blockFrames, &settings.params, format,
             stateFile ? &*stateFile : nullptr);
}

void WriteFloatWav(SoundSource& source, const std::string& outPath) {
    Transfer(source, outPath, 1 << 16, nullptr, HostFormat(source), nullptr);
}

}  // namespace vemra::render
