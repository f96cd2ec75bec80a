// `vemra-host render`: the host's side of the effect on a WAV file. The effect is created by
// class id through the framework, asked whether it takes the stream, given the format and the
// parameters through its automation interface, and handed one buffer after another.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "ClassIds.h"
#include "Commands.h"
#include "ConsoleInterrupt.h"
#include "DistortionParams.h"
#include "EffectSettings.h"
#include "EffectState.h"
#include "HostFramework.h"
#include "MmioWavReader.h"
#include "MmioWavWriter.h"
#include "OutputFile.h"
#include "PluginHost.h"
#include "ProgressBar.h"
#include "StreamFormat.h"
#include "ToolError.h"

using vemra::render::kExitRefused;
using vemra::render::ToolError;

namespace {

std::string Describe(const MmioWavReader& source) {
    const int ch = source.channels();
    return (ch == 1 ? std::string("1 channel") : std::to_string(ch) + " channels") + " at " +
           std::to_string(source.sampleRate()) + " Hz";
}

// The nine parameters, one put per property, in the order of the saved record.
void WriteParameters(IDistortionParams* params, const vemra::EffectState& s) {
    const HRESULT results[] = {
        params->put_Frequency(s.Frequency), params->put_QWidth(s.QWidth),     params->put_LowGain(s.LowGain),
        params->put_MidGain(s.MidGain),     params->put_HighGain(s.HighGain), params->put_LowDist(s.LowDist),
        params->put_MidDist(s.MidDist),     params->put_HighDist(s.HighDist), params->put_OutGain(s.OutGain),
    };
    for (HRESULT result : results)
        if (FAILED(result)) throw ToolError("the effect refused a parameter");
}

void Transfer(MmioWavReader& source, IInPlaceEffect* effect, const std::string& outPath, std::int32_t blockFrames,
              OutputFile* stateFile) {
    const int channels = source.channels();
    const std::int64_t total = source.frames();
    const std::int64_t maxFrames = MmioWavWriter::MaxFrames(channels);
    if (total > maxFrames)
        throw ToolError(source.name() + ": too long for a WAV file (more than " + std::to_string(maxFrames) +
                        " frames)");

    // A buffer longer than the whole file would only waste memory.
    const std::int64_t bufferFrames = std::max<std::int64_t>(1, std::min<std::int64_t>(blockFrames, total));
    std::vector<float> buffer(static_cast<size_t>(bufferFrames) * channels);

    OutputFile out(outPath);
    MmioWavWriter writer(out, channels, source.sampleRate());
    vemra::render::ProgressBar progress("rendering " + source.name(), total, source.sampleRate());
    std::int64_t done = 0;
    for (;;) {
        ThrowIfInterrupted();
        const std::int64_t n = source.Read(buffer.data(), bufferFrames);
        if (n == 0) break;
        if (effect->Process(buffer.data(), static_cast<LONG>(n)) != 1) throw ToolError("the effect refused a buffer");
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

int RenderCommand(const RenderOptions& options) {
    // Settings first: a typing slip in them should not wait for a file to be opened.
    const vemra::EffectState params = vemra::render::ResolveEffectState(options.statePath, options.sets);
    MmioWavReader source(options.in);

    PluginHost plugin;
    ComRef<IInPlaceEffect> effect;
    plugin.Create(CLSID_DistortionEffect, IID_IInPlaceEffect, effect.Out(), "effect");
    ComRef<IDistortionParams> automation;
    if (FAILED(effect->QueryInterface(IID_IDistortionParams, automation.Out())) || !automation)
        throw ToolError("the effect has no IDistortionParams");

    // A host always hands over 32-bit floats. A channel count beyond 16 bits is offered as 0,
    // which is refused, rather than cut down to one that passes.
    const int channels = source.channels();
    const vemra::StreamFormat format =
        vemra::FloatStreamFormat(channels > 0xFFFF ? 0 : static_cast<std::uint16_t>(channels),
                                 static_cast<std::uint32_t>(source.sampleRate()));
    const auto* header = reinterpret_cast<const WAVEFORMATEX*>(&format);
    if (effect->CheckFormat(header) != 1)
        throw ToolError(source.name() + ": the effect takes mono or stereo at more than 44000 Hz, not " +
                            Describe(source),
                        kExitRefused);
    if (effect->SetFormat(header) != 1) throw ToolError("the effect refused the format it had accepted");
    WriteParameters(automation.get(), params);

    // The state the effect saves, written beside its target first, so that an unwritable path
    // fails before the render, and appearing together with OUT.
    std::optional<OutputFile> stateFile;
    if (!options.saveStatePath.empty()) {
        stateFile.emplace(options.saveStatePath);
        unsigned char record[vemra::kEffectStateSize];
        if (effect->GetStateSize() != static_cast<LONG>(sizeof record) ||
            effect->SaveState(record, sizeof record) != 1)
            throw ToolError("the effect did not save its state");
        stateFile->WriteAll(record, sizeof record);
    }
    Transfer(source, effect.get(), options.out, options.blockFrames, stateFile ? &*stateFile : nullptr);
    return 0;
}
