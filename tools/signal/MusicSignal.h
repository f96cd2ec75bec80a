// Deterministic test signals that behave like music for the kernel: tones with harmonics and
// envelopes, drum-like transients, a quiet passage, and a silence tail after a loud burst.
// Only IEEE arithmetic and our own generator are used (the oscillators rotate by complex
// multiplication instead of calling sin), so every platform gets the same samples.
// Portable: no Windows header.
#pragma once

#include <cstdint>
#include <vector>

namespace vemra::test {

// A small fixed generator (xorshift64*), so that the signals do not depend on the library.
class SignalRandom {
public:
    explicit SignalRandom(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    double Uniform() { return double(Next() >> 11) * 0x1p-53; }  // [0, 1)
    double Symmetric() { return 2.0 * Uniform() - 1.0; }         // [-1, 1)

private:
    std::uint64_t state_;
};

// Interleaved when channels is 2. About 2 s of it covers every part once at 48 kHz: a melody
// over a bass line with a drum hit every half second, then a passage 40 dB down.
inline std::vector<float> MusicSignal(std::size_t frames, int channels, std::uint32_t rate,
                                      std::uint64_t seed) {
    SignalRandom random(seed);
    std::vector<float> out(frames * std::size_t(channels), 0.0f);
    // Note frequencies from a pentatonic scale, as rotation steps (cos, sin) of the phasor,
    // obtained by squaring up from a small angle (no sin needed).
    const double scale[] = {1.0, 1.125, 1.25, 1.5, 1.6875, 2.0};
    struct Voice {
        double re = 1, im = 0, stepRe = 1, stepIm = 0, level = 0, decay = 1;
    };
    Voice voices[2][3];  // per channel: melody, its octave, bass
    const std::size_t noteLength = rate / 4;
    const std::size_t drumEvery = rate / 2;
    double drum[2] = {0, 0};
    const double drumDecay = 1.0 - 30.0 / rate;

    const auto setNote = [&](Voice& v, double hz, double level) {
        // A rotation by 2 pi hz / rate from a half-angle series, renormalised: accurate enough
        // for a tone, and exactly repeatable.
        const double a = 6.283185307179586 * hz / rate;
        const double a2 = a * a;
        v.stepRe = 1 - a2 / 2 + a2 * a2 / 24 - a2 * a2 * a2 / 720;
        v.stepIm = a - a * a2 / 6 + a * a2 * a2 / 120 - a * a2 * a2 * a2 / 5040;
        v.level = level;
        v.decay = 1.0 - 3.0 / rate;
    };

    for (std::size_t i = 0; i < frames; ++i) {
        if (i % noteLength == 0) {
            const double root = 110.0 * scale[random.Next() % 6];
            const double melody = 440.0 * scale[random.Next() % 6];
            for (int c = 0; c < channels; ++c) {
                const double detune = 1.0 + 0.002 * c;
                setNote(voices[c][0], melody * detune, 0.25);
                setNote(voices[c][1], 2 * melody * detune, 0.08);
                setNote(voices[c][2], root, 0.3);
            }
        }
        if (i % drumEvery == 0)
            for (int c = 0; c < channels; ++c) drum[c] = 0.6 + 0.3 * random.Uniform();
        // The last quarter is a quiet passage, 40 dB down.
        const double master = i >= frames * 3 / 4 ? 0.01 : 1.0;
        for (int c = 0; c < channels; ++c) {
            double sum = 0;
            for (Voice& v : voices[c]) {
                const double re = v.re * v.stepRe - v.im * v.stepIm;
                const double im = v.re * v.stepIm + v.im * v.stepRe;
                const double norm = 1.5 - 0.5 * (re * re + im * im);  // keeps |phasor| at 1
                v.re = re * norm;
                v.im = im * norm;
                sum += v.level * v.im;
                v.level *= v.decay;
            }
            sum += drum[c] * random.Symmetric();
            drum[c] *= drumDecay;
            out[i * channels + c] = float(sum * master);
        }
    }
    return out;
}

// A loud burst of noise for `burst` frames, then silence: the filter memory decays towards
// subnormal values and stays there.
inline std::vector<float> BurstThenSilence(std::size_t burst, std::size_t frames, int channels,
                                           std::uint64_t seed) {
    SignalRandom random(seed);
    std::vector<float> out(frames * std::size_t(channels), 0.0f);
    for (std::size_t i = 0; i < burst * std::size_t(channels) && i < out.size(); ++i)
        out[i] = float(0.9 * random.Symmetric());
    return out;
}

// A steady sine of `hz` at `level`, the same on every channel (a rotating phasor, as above).
inline std::vector<float> SineSignal(std::size_t frames, int channels, std::uint32_t rate,
                                     double hz, double level) {
    std::vector<float> out(frames * std::size_t(channels), 0.0f);
    const double a = 6.283185307179586 * hz / rate;
    const double a2 = a * a;
    const double stepRe = 1 - a2 / 2 + a2 * a2 / 24 - a2 * a2 * a2 / 720;
    const double stepIm = a - a * a2 / 6 + a * a2 * a2 / 120 - a * a2 * a2 * a2 / 5040;
    double re = 1, im = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double nextRe = re * stepRe - im * stepIm;
        const double nextIm = re * stepIm + im * stepRe;
        const double norm = 1.5 - 0.5 * (nextRe * nextRe + nextIm * nextIm);
        re = nextRe * norm;
        im = nextIm * norm;
        for (int c = 0; c < channels; ++c) out[i * std::size_t(channels) + c] = float(level * im);
    }
    return out;
}

// White noise, uniform within +-level, each channel its own.
inline std::vector<float> WhiteNoise(std::size_t frames, int channels, double level,
                                     std::uint64_t seed) {
    SignalRandom random(seed);
    std::vector<float> out(frames * std::size_t(channels));
    for (float& x : out) x = float(level * random.Symmetric());
    return out;
}

}  // namespace vemra::test
