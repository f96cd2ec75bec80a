// The host's side of the effect, offline: check the stream format, hand the effect one buffer
// after another with one filter memory for the whole stream, write what comes back.
#pragma once

#include <cstdint>
#include <string>

#include "AliasSetting.h"
#include "EffectState.h"
#include "SoundSource.h"

namespace vemra::render {

struct RenderSettings {
    EffectState params;
    std::int32_t blockFrames = 512;                               // the host's buffer size
    std::string saveStatePath;                                    // empty: no state is written
    alias::AliasSetting antiAliasing = alias::AliasSetting::Off;  // its latency taken out
};

// Renders the source through the effect into a 32-bit float WAV at outPath, with the source's
// rate and channels. A format the effect refuses throws ToolError with kExitRefused before
// anything is written. OUT (and the saved state) appear only when everything succeeded.
void RenderThroughEffect(SoundSource& source, const std::string& outPath,
                         const RenderSettings& settings);

// Writes the source unprocessed as a 32-bit float WAV at outPath.
void WriteFloatWav(SoundSource& source, const std::string& outPath);

}  // namespace vemra::render
