// The gain rule of the editor's sliders, for every face of the effect that shows gains in
// decibels: d dB is the linear gain 10^(d/20), computed in double precision as pow(10, 2d x
// 0.025), so that d = x/2 gives exactly the editor's half-decibel step x. The parameters
// themselves stay linear; rounding to a float is the caller's.
// Portable: no Windows header.
#pragma once

namespace vemra {

// [any thread] The linear gain of `decibels` dB, in double.
double DecibelGain(double decibels);

}  // namespace vemra
