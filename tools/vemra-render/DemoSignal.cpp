#include "DemoSignal.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vemra::render {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Quarter notes at 120 bpm: A A C D | E E G E | A A C E, in the second octave.
constexpr double kNoteSeconds = 0.5;
constexpr double kBassLine[] = {55.000, 55.000, 65.406, 73.416, 82.407, 82.407,
                                97.999, 82.407, 55.000, 55.000, 65.406, 82.407};

// A minor seventh around A3, each voice slightly apart between left and right for width.
constexpr double kChord[] = {220.000, 261.626, 329.628, 391.995};
constexpr double kDetune = 0.0015;

constexpr double kSweepFrom = 60.0;
constexpr double kSweepTo = 12000.0;

// Plucked: a 5 ms attack, then a decay; three harmonics so that the low band has some edge.
double Bass(double t) {
    const int note = std::min(int(t / kNoteSeconds), int(std::size(kBassLine)) - 1);
    const double f = kBassLine[note];
    const double u = t - note * kNoteSeconds;  // time into the note
    const double envelope = std::min(1.0, u / 0.005) * std::exp(-u / 0.3);
    const double tone = std::sin(kTwoPi * f * u) + 0.35 * std::sin(kTwoPi * 2 * f * u) +
                        0.15 * std::sin(kTwoPi * 3 * f * u);
    return envelope * tone / 1.5;
}

double Chord(double t, double detune) {
    double sum = 0.0;
    for (const double f : kChord) sum += std::sin(kTwoPi * f * (1.0 + detune) * t);
    return std::min(1.0, t / 0.4) * sum / std::size(kChord);
}

// An exponential sweep: equal time for every octave.
double Sweep(double t) {
    const double octaves = std::log(kSweepTo / kSweepFrom);
    const double phase =
        kTwoPi * kSweepFrom * kDemoSeconds / octaves * (std::exp(octaves * t / kDemoSeconds) - 1.0);
    return std::sin(phase);
}

// Quiet, a one-second swell, loud; short fades at both ends so that nothing clicks.
double Level(double t) {
    double level = t < 2.0 ? 0.15 : t < 3.0 ? 0.15 + 0.70 * (t - 2.0) : 0.85;
    level *= std::min(1.0, t / 0.005) * std::min(1.0, (kDemoSeconds - t) / 0.02);
    return level;
}

}  // namespace

std::vector<float> MakeDemoSignal() {
    const int frames = kDemoSeconds * kDemoSampleRate;
    std::vector<float> samples(std::size_t(frames) * kDemoChannels);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / kDemoSampleRate;
        const double pan = t / kDemoSeconds * (kTwoPi / 4);  // left to right
        const double bass = 0.50 * Bass(t);
        const double sweep = 0.22 * Sweep(t);
        const double level = Level(t);
        samples[2 * i] = float(level * (bass + 0.25 * Chord(t, -kDetune) + sweep * std::cos(pan)));
        samples[2 * i + 1] =
            float(level * (bass + 0.25 * Chord(t, kDetune) + sweep * std::sin(pan)));
    }
    return samples;
}

}  // namespace vemra::render
