#include "Render.h"

#include <memory>

#include "AliasedRender.h"
#include "StreamSession.h"
#include "EffectSettings.h"
#include "FloatWavWriter.h"
#include "HostFormat.h"
#include "OutputTarget.h"
#include "RenderLoop.h"

namespace vemra::render {

namespace {

// One pass over the source, buffer by buffer; the effect runs when params is given.
void Transfer(SoundSource& source, const std::string& outPath, std::int32_t blockFrames,
              const EffectState* params, const StreamFormat& format, OutputTarget* stateFile,
              alias::AliasSetting antiAliasing = alias::AliasSetting::Off) {
    RenderLoop loop(source, blockFrames,
                    FloatWavWriter::MaxFrames(source.channels(), WritesInPlace(outPath)),
                    (params ? "rendering " : "writing ") + source.name());
    const std::unique_ptr<OutputTarget> out = OpenOutput(outPath);
    FloatWavWriter writer(*out, source.channels(), source.sampleRate());

    FilterState filter{};  // one memory and session for the whole stream, as the effect keeps them
    StreamSession session;
    const AliasedRender::Writer write = [&](const float* samples, std::int64_t frames) {
        writer.Write(samples, frames);
    };
    if (params && antiAliasing != alias::AliasSetting::Off) {
        AliasedRender aliased(antiAliasing, *params, format);
        loop.Run(
            [&](float* samples, std::int32_t frames) { aliased.Buffer(samples, frames, write); });
        aliased.Finish(write);
    } else {
        loop.Run([&](float* samples, std::int32_t frames) {
            if (params) session.Process(*params, format, filter, samples, frames);
            writer.Write(samples, frames);
        });
    }
    writer.Close();
    loop.Finish();
    out->Commit();
    if (stateFile) stateFile->Commit();
}

}  // namespace

void RenderThroughEffect(SoundSource& source, const std::string& outPath,
                         const RenderSettings& settings) {
    const StreamFormat format = HostFormat(source);
    if (!IsAcceptedFormat(format)) throw FormatRefused(source);

    // The state is written beside its target first, so that an unwritable path fails before
    // the render, and appears together with OUT.
    std::unique_ptr<OutputTarget> stateFile;
    if (!settings.saveStatePath.empty()) {
        stateFile = OpenOutput(settings.saveStatePath);
        const std::string bytes = EffectStateBytes(settings.params);
        stateFile->Write(bytes.data(), bytes.size());
    }
    Transfer(source, outPath, settings.blockFrames, &settings.params, format, stateFile.get(),
             settings.antiAliasing);
}

void WriteFloatWav(SoundSource& source, const std::string& outPath) {
    Transfer(source, outPath, 1 << 16, nullptr, HostFormat(source), nullptr);
}

}  // namespace vemra::render
