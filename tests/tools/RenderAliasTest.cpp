// vemra-render --anti-aliasing: off is the effect's output as without the option; a setting is
// the anti-aliasing processor's output with its latency taken out, as long as IN, whatever the
// buffer size; a setting it does not know is refused.
#include "AliasProcessor.h"
#include "StreamSession.h"
#include "PlainKernel.h"
#include "RenderToolHarness.h"

namespace vemra::test {
namespace {

using RenderAlias = RenderToolTest;

const std::vector<std::string> kFuzz = {"--set", "LowGain=10",  "--set", "MidGain=10",
                                        "--set", "HighGain=10", "--set", "LowDist=7",
                                        "--set", "MidDist=7",   "--set", "HighDist=7"};

EffectState Fuzz() {
    EffectState s = DefaultEffectState();
    s.LowGain = s.MidGain = s.HighGain = 10;
    s.LowDist = s.MidDist = s.HighDist = 7;
    return s;
}

// The processor over the sound and the latency's worth of silence after it, the first latency
// frames dropped.
std::vector<float> Aliased(alias::AliasSetting setting, const Sound& in) {
    const std::size_t latency = alias::InfoOf(setting).latency, channels = std::size_t(in.channels);
    std::vector<float> samples = in.samples;
    samples.resize(samples.size() + latency * channels, 0.0f);
    FilterState filter{};
    const EffectState p = Fuzz();
    alias::AliasProcessor(setting).Process(p, FilterCoefficient(kPi, p.Frequency, in.sampleRate),
                                           filter, samples.data(), samples.size() / channels,
                                           channels == 2);
    return std::vector<float>(samples.begin() + std::ptrdiff_t(latency * channels), samples.end());
}

TEST_F(RenderAlias, EachSettingIsItsProcessorLinedUpWithTheInput) {
    ASSERT_EQ(0, Run({"--demo-input", Path("demo.wav")}).status);
    const Sound in = ReadWithLibsndfile(Path("demo.wav"));
    for (const alias::AliasSettingInfo& info : alias::kAliasSettings) {
        SCOPED_TRACE(info.symbol);
        const std::vector<float> expected = info.setting == alias::AliasSetting::Off
                                                ? ProcessedInOneBuffer(Fuzz(), in)
                                                : Aliased(info.setting, in);
        for (const char* block : {"512", "7"}) {
            SCOPED_TRACE(std::string("--block ") + block);
            std::vector<std::string> args = {Path("demo.wav"), Path("out.wav"), "--anti-aliasing",
                                             info.symbol,      "--block",       block};
            args.insert(args.end(), kFuzz.begin(), kFuzz.end());
            const ToolResult r = Run(args);
            ASSERT_EQ(0, r.status) << r.err;
            EXPECT_TRUE(SameSamples(expected, ReadFloatWav(Path("out.wav")).samples));
            // Another cut once: the processor's own tests take every setting through many.
            if (info.setting != alias::AliasSetting::Times8) break;
        }
    }
}

// A sound shorter than the latency, and an empty one: as long as IN still, the tail brought out.
TEST_F(RenderAlias, ASoundShorterThanTheLatencyKeepsItsLength) {
    for (const std::size_t frames : {std::size_t(0), std::size_t(5)}) {
        SCOPED_TRACE(std::to_string(frames) + " frames");
        std::vector<float> samples(frames, 0.5f);
        WriteFile("short.wav", WavBytes(3, 1, 48000, 32, FloatData(samples)));
        const Sound in = ReadWithLibsndfile(Path("short.wav"));
        std::vector<std::string> args = {Path("short.wav"), Path("out.wav"), "--anti-aliasing",
                                         "8x"};
        args.insert(args.end(), kFuzz.begin(), kFuzz.end());
        const ToolResult r = Run(args);
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_TRUE(SameSamples(Aliased(alias::AliasSetting::Times8, in),
                                ReadFloatWav(Path("out.wav")).samples));
    }
}

TEST_F(RenderAlias, AnUnknownSettingIsRefused) {
    ASSERT_EQ(0, Run({"--demo-input", Path("demo.wav")}).status);
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--anti-aliasing", "3x", Path("demo.wav"), Path("out.wav")},
         "--anti-aliasing 3x: expected off, 2x, 4x or 8x"},
        {{"--anti-aliasing", "2x", "--anti-aliasing=4x", Path("demo.wav"), Path("out.wav")},
         "--anti-aliasing given twice"},
        {{"--stats", "--anti-aliasing", "2x", Path("demo.wav")}, "--stats takes no"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ToolResult r = Run(c.args);
        EXPECT_EQ(1, r.status);
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
    }
    EXPECT_EQ(std::set<std::string>{"demo.wav"}, Files()) << "nothing written";
}

}  // namespace
}  // namespace vemra::test
