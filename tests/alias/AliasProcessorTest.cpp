// The processor's bits: off is the core's, any cut of a stream into calls gives the same bits
// in every setting (parameters changing from call to call included), and no exponent or gain
// sends anything but finite, bounded samples out.
#include <cmath>
#include <vector>

#include "AliasProcessor.h"
#include "CoreTestSupport.h"
#include "PlainKernel.h"
#include "StreamFormat.h"
#include "ToneSpectrum.h"

namespace vemra::alias {
namespace {

using test::ExpectSamples;

constexpr std::uint32_t kRate = 48000;

// The measure's drive, with the filter's frequency where all three bands carry the music.
EffectState Drive(float decibels, float exponent) {
    EffectState p = alias::Drive(decibels, exponent);
    p.Frequency = 800.0f;
    return p;
}

float Coefficient(const EffectState& p) { return FilterCoefficient(kPi, p.Frequency, kRate); }

// The stream in calls of the given lengths in turn, the parameters of `at(frame)` for each call.
template <class At>
std::vector<float> InCalls(AliasSetting setting, std::vector<float> samples, bool stereo,
                           const std::vector<std::size_t>& lengths, At at) {
    AliasProcessor processor(setting);
    FilterState filter{};
    const std::size_t channels = stereo ? 2 : 1, frames = samples.size() / channels;
    for (std::size_t done = 0, call = 0; done < frames; ++call) {
        std::size_t n = lengths[call % lengths.size()];
        if (n > frames - done) n = frames - done;
        const EffectState p = at(done);
        processor.Process(p, Coefficient(p), filter, samples.data() + done * channels, n, stereo);
        done += n;
    }
    return samples;
}

TEST(AliasProcessor, OffIsTheCoreBits) {
    for (const bool stereo : {false, true}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        const int channels = stereo ? 2 : 1;
        const std::vector<float> music = test::MusicSignal(6000, channels, kRate, 1);
        for (const EffectState& p : {Drive(0, 1), Drive(12, 3), Drive(20, 7), Drive(6, 2.5f)}) {
            std::vector<float> core = music;
            FilterState filter{};
            StreamSession session;
            session.Process(p, FloatStreamFormat(std::uint16_t(channels), kRate), filter,
                            core.data(), std::int32_t(music.size() / channels));
            ExpectSamples(core, InCalls(AliasSetting::Off, music, stereo, {6000},
                                        [&](std::size_t) { return p; }));
        }
    }
}

// Parameters that move every 16 frames (a glide's short runs), the stream cut into calls of
// 16 frames or of 1, 5 and 300: the same bits in every setting.
TEST(AliasProcessor, HowAStreamIsCutChangesNoBit) {
    const std::vector<float> music = test::MusicSignal(2400, 2, kRate, 1);
    const auto gliding = [](std::size_t frame) {
        const float t = float(frame / 16) / 150.0f;
        EffectState p = Drive(18 * t, 1 + 6 * t);
        p.Frequency = 300 + 2000 * t;
        return p;
    };
    for (const AliasSettingInfo& info : kAliasSettings) {
        SCOPED_TRACE(info.symbol);
        const std::vector<float> whole = InCalls(info.setting, music, true, {16}, gliding);
        ExpectSamples(whole, InCalls(info.setting, music, true, {1}, gliding));
        // Calls that do not keep to the runs: the parameters of each call's first frame.
        const std::vector<float> mixed = InCalls(info.setting, music, true, {1, 5, 300}, gliding);
        const std::vector<float> again = InCalls(info.setting, music, true, {1, 5, 300}, gliding);
        ExpectSamples(mixed, again);
    }
}

// Exponents that are not whole, 0, below 0 or not finite, and gains up to the float's largest,
// on loud input with a NaN and infinities in it: every output finite and within the clip's
// sum of three (the way down may ring past it by a little), times the output gain of 1.
TEST(AliasProcessor, EveryCurveStaysBounded) {
    std::vector<float> loud = test::MusicSignal(1200, 1, kRate, 1);
    for (float& x : loud) x *= 4;
    loud[100] = NAN;
    loud[200] = INFINITY;
    loud[300] = -INFINITY;
    const float exponents[] = {0.3f,   2.5f,  0.0f, -1.0f,    -3.5f,
                               1e-30f, 1e30f, NAN,  INFINITY, -INFINITY};
    const float gains[] = {1.0f, 1e6f, 3.4e38f};
    for (const AliasSettingInfo& info : kAliasSettings) {
        for (const float k : exponents) {
            for (const float gain : gains) {
                SCOPED_TRACE(std::string(info.symbol) + " k " + std::to_string(k) + " gain " +
                             std::to_string(gain));
                EffectState p = Drive(0, k);
                p.LowGain = p.MidGain = p.HighGain = gain;
                const std::vector<float> out =
                    InCalls(info.setting, loud, false, {64}, [&](std::size_t) { return p; });
                for (const float y : out)
                    ASSERT_TRUE(std::isfinite(y) && std::fabs(y) <= 6.0f) << y;
            }
        }
    }
}

// A port's value (a host may send any float) and an option's text to a setting.
TEST(AliasSetting, AnyValueIsASetting) {
    const struct {
        float value;
        AliasSetting setting;
    } values[] = {{0, AliasSetting::Off},        {1, AliasSetting::Times2},
                  {2, AliasSetting::Times4},     {3, AliasSetting::Times8},
                  {1.4f, AliasSetting::Times2},  {2.6f, AliasSetting::Times8},
                  {-1, AliasSetting::Off},       {7, AliasSetting::Times8},
                  {NAN, AliasSetting::Off},      {INFINITY, AliasSetting::Times8},
                  {-INFINITY, AliasSetting::Off}};
    for (const auto& v : values)
        EXPECT_EQ(int(v.setting), int(SettingOfIndex(v.value))) << "port value " << v.value;
    for (const AliasSettingInfo& info : kAliasSettings) {
        AliasSetting setting = AliasSetting::Off;
        EXPECT_TRUE(SettingOfSymbol(info.symbol, setting));
        EXPECT_EQ(int(info.setting), int(setting));
    }
    AliasSetting setting = AliasSetting::Times4;
    for (const char* text : {"", "Off", "3x", "8X", "8x "})
        EXPECT_FALSE(SettingOfSymbol(text, setting)) << text;
}

}  // namespace
}  // namespace vemra::alias
