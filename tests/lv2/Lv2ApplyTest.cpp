// lilv's lv2apply runs the bundle over float WAV files, one frame per run, with the port values
// given by -c (the gains in decibels); its output has vemra-render's samples, bit for bit, on the
// same file and parameters. At the rates vemra-render refuses with the DLL (44000 Hz and
// below), the plug-in runs them too, with the core's bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "Lv2TestSupport.h"
#include "PluginPorts.h"

namespace vemra::test {
namespace {

class Lv2Apply : public ScratchTest {};

// Nine significant digits are enough for a decimal text to name one float exactly, so a correctly
// rounding parser at the other end of the command line gets back the same bits.
std::string Text(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

// The values land in frames 100, 200 and 300, so the input needs at least 301 frames. NaN and
// minus infinity go to the first channel and plus infinity to the last: in stereo that is sample
// 401, in mono sample 200, where the one channel takes all three.
std::vector<float> WithNonFinite(std::vector<float> samples, int channels) {
    samples[100 * channels] = std::nanf("");
    samples[200 * channels + channels - 1] = HUGE_VALF;
    samples[300 * channels] = -HUGE_VALF;
    return samples;
}

TEST_F(Lv2Apply, GivesVemraRendersSamples) {
    const std::vector<Setting> settings = Settings();
    struct Case {
        int channels;
        int rate;
        const char* signal;
        std::size_t setting;
    };
    // The last number is an index into Settings(). The rows at 32000 and 8000 Hz take the refused
    // branch below; 44100 Hz is the lowest rate here at which both outputs are compared.
    const Case cases[] = {
        {1, 48000, "music", 0},        {1, 44100, "music", 3},       {2, 48000, "music", 3},
        {2, 96000, "silence tail", 2}, {1, 48000, "NaN and Inf", 0}, {2, 48000, "NaN and Inf", 3},
        {2, 48000, "music", 4},        {2, 32000, "music", 3},       {1, 8000, "music", 0},
    };
    for (const Case& c : cases) {
        const Setting& s = settings[c.setting];
        SCOPED_TRACE(std::string(c.signal) + ", " + s.name + ", " + std::to_string(c.channels) +
                     " channels at " + std::to_string(c.rate));
        const std::string signal = c.signal;
        std::vector<float> samples = signal == "silence tail"
                                         ? BurstThenSilence(2000, 12000, c.channels, 3)
                                         : MusicSignal(12000, c.channels, std::uint32_t(c.rate), 4);
        if (signal == "NaN and Inf") samples = WithNonFinite(samples, c.channels);
        WriteBytes(Path("in.wav"), WavBytes(3, c.channels, c.rate, 32, FloatData(samples)));

        std::vector<std::string> apply{"lv2apply", "-i", Path("in.wav"), "-o", Path("lv2.wav")};
        std::vector<std::string> render{VEMRA_RENDER_PATH};
        for (std::uint32_t i = 0; i < lv2::kParameterPorts; ++i) {
            const float parameter = s.params.*kEffectParameterFields[i];
            // lv2apply gets the value in the port's unit, through PortValueFor, while vemra-render
            // gets the parameter itself. A gain thus reaches the two as different numbers that
            // must lead to the same samples.
            apply.insert(apply.end(),
                         {"-c", lv2::kControlPortInfo[i].symbol, Text(PortValueFor(i, parameter))});
            render.insert(render.end(),
                          {"--set", std::string(kEffectParameterNames[i]) + "=" + Text(parameter)});
        }
        apply.push_back(PluginUri(c.channels));
        render.insert(render.end(), {Path("in.wav"), Path("render.wav")});
        const ToolRun a = Run(apply);
        ASSERT_EQ(0, a.status) << a.err;
        // The status is not asserted yet, because at the low rates a refusal is the expected
        // result.
        const ToolRun r = Run(render);
        const Sound fromApply = ReadWithLibsndfile(Path("lv2.wav"));
        EXPECT_EQ(c.channels, fromApply.channels);
        EXPECT_EQ(c.rate, fromApply.sampleRate);
        if (c.rate > 44000) {
            ASSERT_EQ(0, r.status) << r.err;
            EXPECT_TRUE(
                SameSamples(ReadWithLibsndfile(Path("render.wav")).samples, fromApply.samples));
        } else {
            EXPECT_EQ(2, r.status) << "vemra-render takes the DLL's rates: " << r.err;
        }
        // This holds at every rate in the table. The expected samples come from one buffer over
        // the whole signal, so filter state lost between lv2apply's runs would show up as a
        // difference.
        EXPECT_TRUE(SameSamples(ProcessedInOneBuffer(s.params, Sound{c.channels, c.rate, samples}),
                                fromApply.samples));
    }
}

}  // namespace
}  // namespace vemra::test
