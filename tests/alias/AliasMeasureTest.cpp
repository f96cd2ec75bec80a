// What each setting buys, measured: the coherent 4321 Hz sine at -6 dBFS at 48 kHz, at a
// crunch (gains +12 dB, exponents 3) and a fuzz (+20 dB, exponents 7) setting; the pass band
// with exponents 1 and unity gains; and the latency each setting states, found in its output.
// The figures are printed for README-design.md.
#include <cmath>
#include <cstdio>
#include <vector>

#include "AliasProcessor.h"
#include "CoreTestSupport.h"
#include "PlainKernel.h"
#include "ToneSpectrum.h"

namespace vemra::alias {
namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kTestHertz = 4321;

// Two seconds of the tone through a setting; the second, once the filter has settled.
std::vector<float> SecondSecond(AliasSetting setting, const EffectState& p, double hertz,
                                double amplitude) {
    std::vector<float> samples = Tone(hertz, amplitude, kRate, 2 * kRate);
    AliasProcessor processor(setting);
    FilterState filter{};
    processor.Process(p, FilterCoefficient(kPi, p.Frequency, kRate), filter, samples.data(),
                      samples.size(), false);
    return std::vector<float>(samples.begin() + kRate, samples.end());
}

TEST(AliasMeasure, TheHighestSettingIsThirtyDecibelsCleaner) {
    const struct {
        const char* name;
        EffectState params;
    } drives[] = {{"crunch", Drive(12, 3)}, {"fuzz", Drive(20, 7)}};
    const double half = std::pow(10.0, -6.0 / 20);
    for (const auto& drive : drives) {
        SCOPED_TRACE(drive.name);
        double off = 0, last = 0;
        for (const AliasSettingInfo& info : kAliasSettings) {
            const std::vector<float> out =
                SecondSecond(info.setting, drive.params, kTestHertz, half);
            const double figure = NonHarmonicDecibels(out.data(), out.size(), kTestHertz);
            std::printf("%-6s %-4s non-harmonic %7.1f dB\n", drive.name, info.symbol, figure);
            if (info.setting == AliasSetting::Off) off = figure;
            last = figure;
        }
        EXPECT_LE(last, off - 30) << "off " << off << " dB, highest " << last << " dB";
    }
}

// The level of a 1 kHz and a 15 kHz sine at -6 dBFS with exponents 1 and unity gains, against
// off: within the halfband stages' ripple and the mean's half-step smoothing (measured: see
// README-design.md).
TEST(AliasMeasure, ThePassBandStaysFlat) {
    const double half = std::pow(10.0, -6.0 / 20);
    const struct {
        std::size_t hertz;
        double within;  // dB, for 2x; the higher rates do better
    } tones[] = {{1000, 0.01}, {15000, 1.2}};
    for (const auto& tone : tones) {
        const std::vector<float> off =
            SecondSecond(AliasSetting::Off, Drive(0, 1), tone.hertz, half);
        const double reference = ToneDecibels(off.data(), off.size(), tone.hertz);
        for (const AliasSettingInfo& info : kAliasSettings) {
            SCOPED_TRACE(std::string(info.symbol) + " at " + std::to_string(tone.hertz) + " Hz");
            const std::vector<float> out =
                SecondSecond(info.setting, Drive(0, 1), tone.hertz, half);
            const double change = ToneDecibels(out.data(), out.size(), tone.hertz) - reference;
            std::printf("%-4s %5zu Hz %+8.4f dB against off\n", info.symbol, tone.hertz, change);
            EXPECT_LE(std::fabs(change), tone.within);
        }
    }
}

// With exponents 1 and unity gains the chain is linear: its output matches off's best at the
// latency the setting states, of all the lags near it.
TEST(AliasMeasure, TheStatedLatencyIsTheOutputsLag) {
    const std::size_t frames = 4800;
    const std::vector<float> in = test::MusicSignal(frames, 1, kRate, 1);
    std::vector<float> off = in;
    FilterState offFilter{};
    AliasProcessor(AliasSetting::Off)
        .Process(Drive(0, 1), FilterCoefficient(kPi, 100, kRate), offFilter, off.data(), frames,
                 false);
    for (const AliasSettingInfo& info : kAliasSettings) {
        SCOPED_TRACE(info.symbol);
        std::vector<float> out = in;
        FilterState filter{};
        AliasProcessor(info.setting)
            .Process(Drive(0, 1), FilterCoefficient(kPi, 100, kRate), filter, out.data(), frames,
                     false);
        std::size_t best = 0;
        double bestError = INFINITY;
        for (std::size_t lag = 0; lag < 64; ++lag) {
            double error = 0;
            for (std::size_t i = 100; i + lag < frames; ++i) {
                const double d = double(out[i + lag]) - double(off[i]);
                error += d * d;
            }
            if (error < bestError) bestError = error, best = lag;
        }
        EXPECT_EQ(best, info.latency);
    }
}

}  // namespace
}  // namespace vemra::alias
