// The stream format a host offers the effect for a source, and what the user is told when the
// effect refuses it.
#pragma once

#include "SoundSource.h"
#include "StreamFormat.h"
#include "ToolError.h"

namespace vemra::render {

// 32-bit floats at the source's channels and rate: a host always hands over floats. A channel
// count beyond 16 bits is offered as 0, which is refused, rather than cut down to one that
// passes.
StreamFormat HostFormat(const SoundSource& source);

// "NAME: the effect takes mono or stereo at more than 44000 Hz, not 3 channels at 48000 Hz",
// with kExitRefused.
ToolError FormatRefused(const SoundSource& source);

}  // namespace vemra::render
