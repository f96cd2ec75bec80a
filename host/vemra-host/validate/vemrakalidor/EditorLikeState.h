// Parameters as VemraKalidor's editor makes them, drawn at random, so that the output depends
// on every one of them.
#pragma once

#include "EffectState.h"
#include "RandomValues.h"

namespace vemra::validate {

// Frequency 100 to 5900 Hz in whole hertz, damping 0.1 to 2, band gains within -72 to +24 dB,
// whole exponents 1 to 30, the output gain within -24 to +12 dB; drawn in record order.
EffectState EditorLikeState(Random& random);

}  // namespace vemra::validate
