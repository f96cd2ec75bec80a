// `vemra-host render`: the host's side of the effect on a WAV file. The effect is created by
// class id through the framework, asked whether it takes the stream, given the format and the
// parameters through its automation interface, and handed one buffer after another.
#include <cstdint>
#include <optional>

#include "ClassIds.h"
#include "DistinctFiles.h"
#include "Commands.h"
#include "DistortionProperties.h"
#include "EffectSettings.h"
#include "EffectState.h"
#include "HostFormat.h"
#include "HostFramework.h"
#include "MmioWavReader.h"
#include "MmioWavWriter.h"
#include "OutputFile.h"
#include "PluginHost.h"
#include "RenderLoop.h"
#include "ToolError.h"
#include "WidePath.h"

using vemra::render::RenderOptions;
using vemra::render::ToolError;

namespace {

// The nine parameters, one put per property, in the order of the saved record.
void WriteParameters(IDistortionParams* params, const vemra::EffectState& s) {
    bool refused = false;
    for (const vemra::DistortionProperty& property : vemra::kDistortionProperties)
        refused |= FAILED((params->*property.Put)(s.*property.Field));
    if (refused) throw ToolError("the effect refused a parameter");
}

void Transfer(MmioWavReader& source, IInPlaceEffect* effect, OutputFile& out,
              std::int32_t blockFrames, OutputFile* stateFile) {
    vemra::render::RenderLoop loop(source, blockFrames, MmioWavWriter::MaxFrames(source.channels()),
                                   "rendering " + source.name());
    MmioWavWriter writer(out, source.channels(), source.sampleRate());
    loop.Run([&](float* samples, std::int32_t frames) {
        if (effect->Process(samples, frames) != 1) throw ToolError("the effect refused a buffer");
        writer.Write(samples, frames);
    });
    writer.Close();
    loop.Finish();
    out.Commit();
    if (stateFile) stateFile->Commit();
}

}  // namespace

int RenderCommand(const RenderOptions& options) {
    const std::string& inPath = options.files[0];
    const std::string& outPath = options.files[1];
    // Nothing is read or written before the files are known to be distinct, then the settings:
    // a typing slip in them should not wait for a file to be opened.
    // vemra-host reads and writes with seeks, so "-" is never a standard stream for it: IN and
    // OUT refuse it below. Names are compared as names.
    vemra::render::RequireDistinctFiles(
        inPath, outPath, options.saveStatePath,
        [](const vemra::render::RenderFile& a, const vemra::render::RenderFile& b) {
            return SameFile(a.name, b.name);
        });
    const vemra::EffectState params =
        vemra::render::ResolveEffectState(options.statePath, options.sets);
    MmioWavReader source(inPath);
    // A device or pipe as OUT is refused here, before the render.
    OutputFile out(outPath);

    PluginHost plugin;
    ComRef<IInPlaceEffect> effect;
    plugin.Create(CLSID_DistortionEffect, IID_IInPlaceEffect, effect.OutVoid(), "effect");
    ComRef<IDistortionParams> automation;
    if (FAILED(effect->QueryInterface(IID_IDistortionParams, automation.OutVoid())) || !automation)
        throw ToolError("the effect has no IDistortionParams");

    const vemra::StreamFormat format = vemra::render::HostFormat(source);
    const auto* header = reinterpret_cast<const WAVEFORMATEX*>(&format);
    if (effect->CheckFormat(header) != 1) throw vemra::render::FormatRefused(source);
    if (effect->SetFormat(header) != 1)
        throw ToolError("the effect refused the format it had accepted");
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
    Transfer(source, effect.get(), out, options.blockFrames, stateFile ? &*stateFile : nullptr);
    return 0;
}
