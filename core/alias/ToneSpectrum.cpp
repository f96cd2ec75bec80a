#include "ToneSpectrum.h"

#include <cmath>

#include "DecibelGain.h"

namespace vemra::alias {

namespace {
constexpr double kTwoPi = 6.283185307179586476925;
}

EffectState Drive(float decibels, float exponent) {
    EffectState p{};
#define VEMRA_DEFAULT(Name, Default) p.Name = Default;
    VEMRA_EFFECT_PARAMETERS(VEMRA_DEFAULT)
#undef VEMRA_DEFAULT
    p.LowGain = p.MidGain = p.HighGain = float(DecibelGain(decibels));
    p.LowDist = p.MidDist = p.HighDist = exponent;
    return p;
}

std::vector<float> Tone(double hertz, double amplitude, std::uint32_t rate, std::size_t frames) {
    std::vector<float> out(frames);
    // The phase from whole cycles, so that it stays exact however long the tone.
    const std::uint64_t cycles = std::uint64_t(hertz);
    for (std::size_t i = 0; i < frames; ++i) {
        const double phase = double((cycles * i) % rate) / double(rate);
        out[i] = float(amplitude * std::sin(kTwoPi * phase));
    }
    return out;
}

double BinPower(const float* samples, std::size_t n, std::size_t bin) {
    const double w = kTwoPi * double(bin) / double(n);
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double s = double(samples[i]) + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // The bin's power from the last two states, its phase dropped.
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

double ToneDecibels(const float* samples, std::size_t n, std::size_t hertz) {
    // A sine of amplitude a puts (a n / 2)^2 into its bin.
    const double amplitude = 2 * std::sqrt(BinPower(samples, n, hertz)) / double(n);
    return 20 * std::log10(amplitude);
}

double NonHarmonicDecibels(const float* samples, std::size_t n, std::size_t hertz) {
    double total = 0;
    for (std::size_t i = 0; i < n; ++i) total += double(samples[i]) * double(samples[i]);
    // Parseval: the sum of squares is the bins' power over n; a real signal's bin k stands for
    // k and n - k (the Nyquist bin for itself alone).
    double harmonic = 0;
    for (std::size_t k = hertz; 2 * k <= n; k += hertz)
        harmonic += (2 * k == n ? 1 : 2) * BinPower(samples, n, k) / double(n);
    const double rest = total - harmonic;
    return 10 * std::log10((rest > 0 ? rest : 0) / total);
}

}  // namespace vemra::alias
