// vemra-alias-spectrum crunch|fuzz SETTING: the spectrum of the anti-aliasing measure (the
// coherent 4321 Hz sine at -6 dBFS at 48 kHz, its second second through the effect at the
// crunch or the fuzz drive, at SETTING: off, 2x, 4x or 8x), one line per 1 Hz bin from 0 to
// 24000 Hz: "Hz dB", the level against a full-scale sine, floored at -200 dB. For the README's
// picture (make pictures); the first line, a comment, gives the non-harmonic figure.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "AliasProcessor.h"
#include "PlainKernel.h"
#include "ToneSpectrum.h"

int main(int argc, char** argv) {
    using namespace vemra;
    alias::AliasSetting setting;
    const bool fuzz = argc == 3 && std::strcmp(argv[1], "fuzz") == 0;
    if (argc != 3 || (!fuzz && std::strcmp(argv[1], "crunch") != 0) ||
        !alias::SettingOfSymbol(argv[2], setting)) {
        std::fprintf(stderr, "usage: vemra-alias-spectrum crunch|fuzz off|2x|4x|8x\n");
        return 1;
    }
    constexpr std::uint32_t kRate = 48000;
    constexpr std::size_t kHertz = 4321;
    const EffectState p = fuzz ? alias::Drive(20, 7) : alias::Drive(12, 3);
    std::vector<float> samples =
        alias::Tone(double(kHertz), std::pow(10.0, -6.0 / 20), kRate, 2 * kRate);
    FilterState filter{};
    alias::AliasProcessor(setting).Process(p, FilterCoefficient(kPi, p.Frequency, kRate), filter,
                                           samples.data(), samples.size(), false);
    const float* second = samples.data() + kRate;
    std::printf("# %s %s: non-harmonic %.1f dB\n", argv[1], argv[2],
                alias::NonHarmonicDecibels(second, kRate, kHertz));
    for (std::size_t bin = 0; bin <= kRate / 2; ++bin) {
        const double power = alias::BinPower(second, kRate, bin);
        const double level = 2 * std::sqrt(power) / double(kRate);
        std::printf("%zu %.2f\n", bin, level > 1e-10 ? 20 * std::log10(level) : -200.0);
    }
    return 0;
}
