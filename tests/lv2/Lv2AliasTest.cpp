// The anti-aliasing control as hosts see it: an enumerated port, off by default, with the
// latency reported beside it; off the core's bits, every other setting the processor's at rest
// whatever the blocks; and the bypass aligned with the delayed wet signal.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>

#include <cmath>
#include <memory>

#include "AliasPorts.h"
#include "AliasProcessor.h"
#include "DecibelGain.h"
#include "DistortionInstance.h"
#include "FilterStability.h"
#include "FixedFloatingPoint.h"
#include "Lv2TestSupport.h"
#include "PlainKernel.h"
#include "StreamFormat.h"

namespace vemra::test {
namespace {

using alias::AliasSetting;
using alias::kAliasSettings;

constexpr std::uint32_t kRate = 48000;

VEMRA_FIXED_FP_WORK void RunFixed(lv2::DistortionInstance* instance, std::uint32_t frames) {
    instance->Run(frames);
}

// A stereo instance with every port on arrays of its own, run over interleaved input.
struct AliasDriven {
    explicit AliasDriven(float setting)
        : instance(lv2::DistortionInstance::Create(2, kRate, 4096)), alias(setting) {
        for (std::uint32_t i = 0; i < lv2::kControlPorts; ++i) {
            controls[i] = lv2::kControlPortInfo[i].deflt;
            instance->Connect(i, &controls[i]);
        }
        instance->Connect(lv2::AliasPort(2), &alias);
        instance->Connect(lv2::LatencyPort(2), &latency);
        instance->Activate();
    }
    void Set(const EffectState& params) {
        for (std::uint32_t i = 0; i < lv2::kParameterPorts; ++i)
            controls[i] = PortValueFor(i, params.*kEffectParameterFields[i]);
    }
    std::vector<float> Run(const std::vector<float>& input, std::uint32_t block) {
        std::vector<float> out(input.size());
        const std::size_t frames = input.size() / 2;
        for (std::size_t done = 0; done < frames; done += block) {
            const std::uint32_t n = std::uint32_t(std::min<std::size_t>(block, frames - done));
            std::vector<float> in[2], planar[2];
            for (int c = 0; c < 2; ++c) {
                for (std::uint32_t i = 0; i < n; ++i) in[c].push_back(input[(done + i) * 2 + c]);
                planar[c].assign(n, 0.0f);
                instance->Connect(lv2::AudioInPort(c), in[c].data());
                instance->Connect(lv2::AudioOutPort(2, c), planar[c].data());
            }
            InFixedFloatingPoint(RunFixed, instance.get(), n);
            for (int c = 0; c < 2; ++c)
                for (std::uint32_t i = 0; i < n; ++i) out[(done + i) * 2 + c] = planar[c][i];
        }
        return out;
    }
    std::unique_ptr<lv2::DistortionInstance> instance;
    float controls[lv2::kControlPorts];
    float alias, latency = -1;
};

EffectState Crunch() {
    EffectState p = Settings().front().params;  // the defaults
    p.LowGain = p.MidGain = p.HighGain = float(DecibelGain(12));
    p.LowDist = p.MidDist = p.HighDist = 3;
    p.Frequency = 700;
    return p;
}

TEST(Lv2Alias, ThePortsSayWhatTheyDo) {
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(PluginUri(channels));
        const LilvPlugin* plugin = Host().Find(PluginUri(channels));
        ASSERT_NE(nullptr, plugin);
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, lv2::AliasPort(channels));
        ASSERT_NE(nullptr, port);
        EXPECT_STREQ(lv2::kAliasPortSymbol,
                     lilv_node_as_string(lilv_port_get_symbol(plugin, port)));
        LilvNode* enumeration = Host().Uri(LV2_CORE__enumeration);
        EXPECT_TRUE(lilv_port_has_property(plugin, port, enumeration));
        lilv_node_free(enumeration);
        LilvNode *deflt, *minimum, *maximum;
        lilv_port_get_range(plugin, port, &deflt, &minimum, &maximum);
        EXPECT_EQ(0.0f, lilv_node_as_float(deflt)) << "off by default";
        EXPECT_EQ(float(alias::kAliasSettingCount - 1), lilv_node_as_float(maximum));
        for (LilvNode* n : {deflt, minimum, maximum}) lilv_node_free(n);
        LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
        ASSERT_EQ(std::size_t(alias::kAliasSettingCount), lilv_scale_points_size(points));
        LILV_FOREACH(scale_points, i, points) {
            const LilvScalePoint* point = lilv_scale_points_get(points, i);
            const int index = lilv_node_as_int(lilv_scale_point_get_value(point));
            ASSERT_TRUE(index >= 0 && index < alias::kAliasSettingCount);
            EXPECT_STREQ(kAliasSettings[index].label,
                         lilv_node_as_string(lilv_scale_point_get_label(point)));
        }
        lilv_scale_points_free(points);
        EXPECT_EQ(lv2::LatencyPort(channels), lilv_plugin_get_latency_port_index(plugin));
    }
}

// Off, set as the port's value: the core's bits. Every other setting: the processor's bits at
// rest, in any blocks, and its latency on the latency port.
TEST(Lv2Alias, EverySettingGivesItsBitsAndItsLatency) {
    const std::vector<float> music = MusicSignal(6000, 2, kRate, 7);
    const EffectState p = Crunch();
    for (const alias::AliasSettingInfo& info : kAliasSettings) {
        SCOPED_TRACE(info.symbol);
        std::vector<float> expected = music;
        FilterState filter{};
        const float f = StableCoefficient(FilterCoefficient(kPi, p.Frequency, kRate), p.QWidth);
        if (info.setting == AliasSetting::Off) {
            StreamSession session(InstructionSet::Auto, CoefficientRule::Stable);
            session.Process(p, FloatStreamFormat(2, kRate), filter, expected.data(), 6000);
        } else {
            alias::AliasProcessor(info.setting).Process(p, f, filter, expected.data(), 6000, true);
        }
        for (const std::uint32_t block : {1u, 64u, 4096u}) {
            SCOPED_TRACE("blocks of " + std::to_string(block));
            AliasDriven plugin(float(int(info.setting)));
            plugin.Set(p);
            SameSamples(expected, plugin.Run(music, block));
            EXPECT_EQ(float(info.latency), plugin.latency);
        }
    }
}

// At 8x, bypassed: the output is the input delayed by the latency, bit for bit, and the
// crossfade there and back makes no step larger than the wet or the dry signal's own.
TEST(Lv2Alias, TheBypassStaysAligned) {
    const std::size_t frames = 9600;
    std::vector<float> tone(2 * frames);
    for (std::size_t i = 0; i < frames; ++i)
        tone[2 * i] = tone[2 * i + 1] = float(0.5 * std::sin(2 * M_PI * 220.0 * double(i) / kRate));
    AliasDriven plugin(3);
    EffectState clean = Settings().front().params;
    clean.QWidth = 2;  // a gentle split, so that the wet signal is near the dry one
    plugin.Set(clean);
    const std::uint32_t latency = kAliasSettings[3].latency;
    std::vector<float> out = plugin.Run({tone.begin(), tone.begin() + 2 * 2400}, 256);
    plugin.controls[lv2::kEnabledPort] = 0;
    const std::vector<float> off =
        plugin.Run({tone.begin() + 2 * 2400, tone.begin() + 2 * 7200}, 256);
    out.insert(out.end(), off.begin(), off.end());
    plugin.controls[lv2::kEnabledPort] = 1;
    const std::vector<float> back = plugin.Run({tone.begin() + 2 * 7200, tone.end()}, 256);
    out.insert(out.end(), back.begin(), back.end());
    // Bypassed, once the fade is over: the input, `latency` frames late.
    for (std::size_t i = 3600; i < 7200; ++i)
        ASSERT_EQ(tone[2 * (i - latency)], out[2 * i]) << "frame " << i;
    double steady = 0, most = 0;
    for (std::size_t i = 1200; i < frames; ++i) {
        const double step = std::fabs(double(out[2 * i]) - double(out[2 * (i - 1)]));
        if (i < 2400 || (i >= 3600 && i < 7200)) steady = std::max(steady, step);  // wet, dry
        most = std::max(most, step);
    }
    EXPECT_LE(most, 1.1 * steady) << "a step in the crossfade";
}

// Changing the setting while a tone plays, off to 8x to 2x and back to off: the setting left
// fades out as the new one, from silence and with another latency, fades in, so no sample
// steps further than the tone does at rest.
TEST(Lv2Alias, TheSettingChangesWithoutAGap) {
    const std::size_t part = 2400;
    const float settings[] = {0, 3, 1, 0};
    std::vector<float> tone(2 * part * std::size(settings));
    for (std::size_t i = 0; i < tone.size() / 2; ++i)
        tone[2 * i] = tone[2 * i + 1] = float(0.5 * std::sin(2 * M_PI * 220.0 * double(i) / kRate));
    AliasDriven plugin(settings[0]);
    EffectState clean = Settings().front().params;
    clean.QWidth = 2;  // a gentle split, so that every setting gives nearly the tone
    plugin.Set(clean);
    std::vector<float> out;
    for (std::size_t k = 0; k < std::size(settings); ++k) {
        plugin.alias = settings[k];
        const auto from = tone.begin() + std::ptrdiff_t(2 * part * k);
        const std::vector<float> got = plugin.Run({from, from + std::ptrdiff_t(2 * part)}, 256);
        out.insert(out.end(), got.begin(), got.end());
    }
    EXPECT_TRUE(plugin.instance->AtRest());
    const std::size_t settled = plugin.instance->GlideFrames() + alias::kMostAliasLatency;
    double steady = 0, most = 0;
    for (std::size_t i = 1200; i < out.size() / 2; ++i) {
        const double step = std::fabs(double(out[2 * i]) - double(out[2 * (i - 1)]));
        ASSERT_TRUE(std::isfinite(step));
        if (i % part >= settled) steady = std::max(steady, step);
        most = std::max(most, step);
    }
    EXPECT_LE(most, 1.1 * steady) << "a gap or a jump where the setting changed";
}

// At every setting a control that moves glides as it does off: from exponents 1 and unity gains
// to the crunch, the largest step from one sample to the next is off's, within a tenth.
TEST(Lv2Alias, EverySettingGlides) {
    std::vector<float> tone(2 * 4800);
    for (std::size_t i = 0; i < tone.size() / 2; ++i)
        tone[2 * i] = tone[2 * i + 1] = float(0.3 * std::sin(2 * M_PI * 110.0 * double(i) / kRate));
    double offStep = 0;
    for (const alias::AliasSettingInfo& info : kAliasSettings) {
        SCOPED_TRACE(info.symbol);
        AliasDriven plugin(float(int(info.setting)));
        plugin.Run({tone.begin(), tone.begin() + 2 * 2400}, 128);
        plugin.Set(Crunch());
        const std::vector<float> moved = plugin.Run({tone.begin() + 2 * 2400, tone.end()}, 128);
        double most = 0;
        for (std::size_t i = 1; i < plugin.instance->GlideFrames() + info.latency; ++i) {
            const double step = std::fabs(double(moved[2 * i]) - double(moved[2 * (i - 1)]));
            ASSERT_TRUE(std::isfinite(step));
            most = std::max(most, step);
        }
        EXPECT_TRUE(plugin.instance->AtRest());
        if (info.setting == AliasSetting::Off) offStep = most;
        EXPECT_LE(most, 1.1 * offStep);
    }
}

}  // namespace
}  // namespace vemra::test
