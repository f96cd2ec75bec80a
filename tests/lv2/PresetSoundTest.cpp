// The shipped presets are what they say, measured through the plug-in as a host runs it: each
// keeps pink noise that peaks at -1 dBFS at or below full scale, and "Clean" leaves it within
// -40 dB of the input. Six to eight of them, each as a preset and as a 36-byte saved state.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "Lv2TestSupport.h"
#include "PresetFile.h"

namespace vemra::test {
namespace {

struct Shipped {
    std::string name, label;
    EffectState params;
};

// The bundle's presets: each presets/NAME.ttl with its NAME.state, which must agree.
std::vector<Shipped> ShippedPresets() {
    std::vector<Shipped> presets;
    for (const auto& entry : std::filesystem::directory_iterator(VEMRA_LV2_BUNDLE "/presets")) {
        if (entry.path().extension() != ".ttl") continue;
        const lv2::Preset preset = lv2::ReadPresetFile(entry.path().string(), "");
        std::filesystem::path state = entry.path();
        state.replace_extension(".state");
        const std::string bytes = ReadFile(state.string());
        EffectState params{};
        EXPECT_TRUE(LoadEffectState(params, bytes.data(), bytes.size())) << state;
        EXPECT_EQ(0, std::memcmp(&params, &preset.params, sizeof params))
            << state << " is not its preset";
        presets.push_back({entry.path().stem().string(), preset.label, params});
    }
    return presets;
}

double Decibels(double ratio) { return 20 * std::log10(ratio); }

TEST(Lv2Presets, AreWhatTheySay) {
    const std::vector<Shipped> presets = ShippedPresets();
    EXPECT_GE(presets.size(), 6u);
    EXPECT_LE(presets.size(), 8u);
    bool clean = false;
    for (const std::uint32_t rate : {44100u, 48000u}) {
        const std::vector<float> pink = PinkNoise(2 * rate, 2, 17);
        double inPower = 0;
        for (float x : pink) inPower += double(x) * x;
        for (const Shipped& p : presets) {
            SCOPED_TRACE(p.label + " at " + std::to_string(rate) + " Hz");
            const std::vector<float> out = RunPlugin(2, rate, p.params, pink, {{1024}});
            ASSERT_EQ(pink.size(), out.size());
            double peak = 0, residual = 0;
            for (std::size_t i = 0; i < out.size(); ++i) {
                peak = std::max(peak, double(std::fabs(out[i])));
                residual += (double(out[i]) - pink[i]) * (double(out[i]) - pink[i]);
            }
            EXPECT_LE(peak, 1.0) << "peaks at " << Decibels(peak) << " dBFS";
            if (p.label == "Clean") {
                clean = true;
                EXPECT_LT(Decibels(std::sqrt(residual / inPower)), -40) << "residual, dB";
            }
        }
    }
    EXPECT_TRUE(clean) << "a preset called Clean";
}

}  // namespace
}  // namespace vemra::test
