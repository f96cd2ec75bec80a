// The demo signal, made in code so that a new user hears the effect with no file of their own.
#pragma once

#include <vector>

namespace vemra::render {

constexpr int kDemoSampleRate = 48000;
constexpr int kDemoChannels = 2;
constexpr int kDemoSeconds = 6;

// Six seconds of interleaved stereo at 48 kHz, peak below 1: a bass line and a sustained
// minor-seventh chord under a sine sweep from 60 Hz to 12 kHz that travels from left to right.
// The first two seconds are quiet, the third swells and the last three are loud, so that both
// the gentle and the hard side of the shapers are heard.
std::vector<float> MakeDemoSignal();

}  // namespace vemra::render
