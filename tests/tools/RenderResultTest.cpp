// What vemra-render writes: the effect's exact output, whatever the buffer size, from integer
// and float files, with the parameters given.
#include <sys/stat.h>

#include <cmath>
#include <limits>

#include "StreamSession.h"
#include "RenderToolHarness.h"

namespace vemra::test {
namespace {

// Raised gains and steep curves, so that the filter memory and all three shapers matter.
const std::vector<std::string> kHardSetting = {
    "--set", "Frequency=600", "--set", "LowGain=2", "--set", "MidGain=4",
    "--set", "HighGain=2",    "--set", "LowDist=7", "--set", "MidDist=7",
};

// The same values as kHardSetting, given as a state. The tool gets the options and the expected
// output is computed from this, so a change to one must be made in the other or the comparisons
// fail.
EffectState HardSetting() {
    EffectState s = DefaultEffectState();
    s.Frequency = 600;
    s.LowGain = 2;
    s.MidGain = 4;
    s.HighGain = 2;
    s.LowDist = 7;
    s.MidDist = 7;
    return s;
}

// Takes the first list by value and appends to that copy, so kHardSetting and the case tables stay
// as they are.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using RenderResult = RenderToolTest;

// Computes the expected output once per input, as a single buffer, and holds the render at each
// block size to it. Filter memory lost or restarted at a buffer boundary would show as a
// difference.
TEST_F(RenderResult, BlockSizeDoesNotChangeTheResult) {
    // Real files: the demo signal (stereo float) and a sox chirp (mono 16-bit at 44.1 kHz).
    ASSERT_EQ(0, Run({"--demo-input", Path("demo.wav")}).status);
    Sox({"-n", "-r", "44100", "-c", "1", "-b", "16", Path("chirp.wav"), "synth", "1.5", "sine",
         "40-9000", "vol", "0.9"});

    for (const char* input : {"demo.wav", "chirp.wav"}) {
        SCOPED_TRACE(input);
        const Sound in = ReadWithLibsndfile(Path(input));
        const std::vector<float> expected = ProcessedInOneBuffer(HardSetting(), in);
        // Samples are interleaved, so dividing by the channel count gives frames, the unit of
        // --block. This makes the block exactly the file's length, and the next one 1000 frames
        // more than the file holds.
        const std::string whole = std::to_string(in.samples.size() / in.channels);
        const std::string longer = std::to_string(in.samples.size() / in.channels + 1000);

        // The list mixes literals with computed sizes, so the strings are passed as C strings and
        // must outlive the loop. The empty entry leaves --block out and tries the default.
        for (const std::string block :
             {"", "1", "7", "512", "4096", whole.c_str(), longer.c_str(), "2147483647"}) {
            SCOPED_TRACE("--block " + (block.empty() ? std::string("(default)") : block));
            // Options after the file names, as a user may type them.
            std::vector<std::string> args = Concat({Path(input), Path("out.wav")}, kHardSetting);
            if (!block.empty()) args = Concat(args, {"--block", block});
            const ToolResult r = Run(args);
            ASSERT_EQ(0, r.status) << r.err;
            // An ordinary render has nothing to say on stderr, even with a block far larger than
            // the file.
            EXPECT_EQ("", r.err);
            const Sound out = ReadFloatWav(Path("out.wav"));
            EXPECT_EQ(in.channels, out.channels);
            EXPECT_EQ(in.sampleRate, out.sampleRate);
            EXPECT_TRUE(SameSamples(expected, out.samples));
        }
    }
}

TEST_F(RenderResult, IntegerSamplesAreConvertedToFloat) {
    // Each integer width as a host converts it: s / 2^(bits-1), exact at these values.
    struct Case {
        int bits;
        std::vector<std::int32_t> ints;
        std::vector<float> floats;
    };
    // In the 16-bit row 12345 becomes 12345 / 32768, and the lowest value of each width becomes
    // exactly -1. The largest 32-bit integer is not listed: it needs 31 significant bits where a
    // float has 24, and would round to 1.
    const Case cases[] = {
        {8, {-128, -64, -1, 0, 1, 127}, {-1.0f, -0.5f, -0.0078125f, 0.0f, 0.0078125f, 0.9921875f}},
        {16,
         {-32768, -16384, -1, 0, 1, 12345, 32767},
         {-1.0f, -0.5f, -1.0f / 32768, 0.0f, 1.0f / 32768, 12345.0f / 32768, 32767.0f / 32768}},
        {24,
         {-8388608, -1, 0, 1, 4194304, 8388607},
         {-1.0f, -1.0f / 8388608, 0.0f, 1.0f / 8388608, 0.5f, 8388607.0f / 8388608}},
        {32,
         {std::numeric_limits<std::int32_t>::min(), -256, 0, 256, 1 << 30},
         {-1.0f, -256.0f / 2147483648.0f, 0.0f, 256.0f / 2147483648.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + "-bit");
        for (const int channels : {1, 2}) {
            SCOPED_TRACE(std::to_string(channels) + " channels");
            std::vector<std::int32_t> ints = c.ints;
            // Stereo needs whole frames, so an odd list loses its last value: the seven 16-bit
            // values become six, or three frames.
            if (channels == 2 && ints.size() % 2) ints.pop_back();
            WriteFile("in.wav", WavBytes(1, channels, 48000, c.bits, IntData(ints, c.bits)));

            const ToolResult r = Run({Path("in.wav"), Path("out.wav")});
            ASSERT_EQ(0, r.status) << r.err;
            // Takes as many floats as there are integers left, so the expected input has the same
            // length after the value dropped for stereo.
            Sound in{channels, 48000, {c.floats.begin(), c.floats.begin() + ints.size()}};
            const Sound out = ReadFloatWav(Path("out.wav"));
            EXPECT_EQ(channels, out.channels);
            EXPECT_EQ(48000, out.sampleRate);
            EXPECT_TRUE(SameSamples(ProcessedInOneBuffer(DefaultEffectState(), in), out.samples));
        }
    }
}

// The list has 16 values, which makes whole frames in mono and in stereo. It includes subnormals,
// a negative zero, the floats next to 1 on both sides, the largest float, both infinities and a
// NaN with a payload. 4.0 has to stay first, because the check against the reference looks at the
// first output sample.
TEST_F(RenderResult, FloatSamplesPassUnconverted) {
    // Values that normalising or clipping on the way in would change, and ones at the edges of
    // the format; the kernel's own handling of them is the expected result.
    const std::vector<float> odd = {
        4.0f,
        1000.0f,
        -1000.0f,
        1e6f,
        -0.0f,
        1e-40f,
        -1e-45f,
        std::numeric_limits<float>::max(),
        FromBits(0x3F7FFFFF),
        FromBits(0x3F800001),
        0.5f,
        FromBits(0x7FC00001),
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        0.25f,
        -2.0f,
    };
    for (const int rate : {44100, 48000, 96000}) {
        for (const int channels : {1, 2}) {
            SCOPED_TRACE(std::to_string(channels) + " channels at " + std::to_string(rate));
            WriteFile("in.wav", WavBytes(3, channels, rate, 32, FloatData(odd)));
            const ToolResult r = Run({Path("in.wav"), Path("out.wav")});
            ASSERT_EQ(0, r.status) << r.err;
            const Sound out = ReadFloatWav(Path("out.wav"));
            EXPECT_TRUE(SameSamples(
                ProcessedInOneBuffer(DefaultEffectState(), {channels, rate, odd}), out.samples));
            // The reference value holds for one rate and for a mono stream, so it is compared in
            // that single combination. It comes from a table and not from ProcessedInOneBuffer,
            // which gives a check that does not depend on the kernel run in this test.
            if (rate == 44100 && channels == 1) {
                // The reference point of a first sample of 4.0 at 44.1 kHz: had the input been
                // clipped to 1.0 this would be the impulse response's 1.01445043.
                ASSERT_FALSE(out.samples.empty());
                EXPECT_BITS(Reference("4.0: high clips").expected[0], out.samples[0]);
            }
        }
    }
}

TEST_F(RenderResult, DemoIsTheDemoInputThroughTheEffect) {
    // Writes the untreated signal, which --demo below feeds through the effect without any input
    // file. The two runs must therefore generate identical samples.
    const ToolResult in = Run({"--demo-input", Path("demo-in.wav")});
    ASSERT_EQ(0, in.status) << in.err;
    // 333 frames do not divide a second of 48000, so the buffers do not line up with whole seconds
    // of the signal.
    const ToolResult out =
        Run(Concat({"--demo", Path("demo-out.wav"), "--block", "333"}, kHardSetting));
    ASSERT_EQ(0, out.status) << out.err;

    const Sound signal = ReadFloatWav(Path("demo-in.wav"));
    EXPECT_EQ(2, signal.channels);
    EXPECT_EQ(48000, signal.sampleRate);
    const double seconds = double(signal.samples.size()) / 2 / 48000;
    EXPECT_GE(seconds, 2.0);
    EXPECT_LE(seconds, 10.0);

    // Below full scale, with a quiet start and a loud end.
    double peak = 0, quiet = 0, loud = 0;
    // One second of interleaved stereo, counted in samples: 96000.
    const std::size_t second = 2 * 48000;
    for (std::size_t i = 0; i < signal.samples.size(); ++i) {
        const double v = signal.samples[i];
        peak = std::max(peak, std::fabs(v));
        if (i < second) quiet += v * v;
        // Both sums cover the same number of samples, so they can be compared without dividing by
        // it. With a signal of at least two seconds, the first and the last second do not overlap.
        if (i >= signal.samples.size() - second) loud += v * v;
    }
    EXPECT_LT(peak, 1.0);
    EXPECT_GT(loud, 10 * quiet) << "the demo should have quiet and loud passages";

    EXPECT_TRUE(SameSamples(ProcessedInOneBuffer(HardSetting(), signal),
                            ReadFloatWav(Path("demo-out.wav")).samples));

    // Finished files get the mode a new file gets, not the temporary's private one.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(0, stat(Path("demo-out.wav").c_str(), &st));
    // With a mask of 022, for example, the finished file must have mode 0644.
    EXPECT_EQ(0666 & ~mask, st.st_mode & 0777);
}

// Gives the record as a string so that it can be compared with a saved file or written as input
// for --state. The buffer has its full size beforehand, because SaveEffectState fills memory it is
// given.
std::string StateBytes(const EffectState& s) {
    std::string bytes(kEffectStateSize, '\0');
    SaveEffectState(s, bytes.data(), bytes.size());
    return bytes;
}

TEST_F(RenderResult, SaveStateWritesTheParametersUsed) {
    // A fresh effect's record.
    WriteFile("in.wav", WavBytes(3, 2, 48000, 32, FloatData({0.5f, -0.5f, 0.25f, 1.0f})));
    ASSERT_EQ(0, Run({Path("in.wav"), Path("out.wav"), "--save-state", Path("fresh.bin")}).status);
    // The length is passed explicitly because a record may contain zero bytes, and a string built
    // from the pointer alone would end at the first one.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kDefaultRecord), sizeof kDefaultRecord),
              ReadFile(Path("fresh.bin")));

    // A loaded state with --set on top, in order: the later --set of a name wins.
    EffectState loaded = HardSetting();
    // QWidth and OutGain are set by neither kHardSetting nor the options below, so they show that
    // values from the loaded state reach the saved one untouched.
    loaded.QWidth = 0.3f;
    loaded.OutGain = -0.75f;
    WriteFile("loaded.bin", StateBytes(loaded));
    const ToolResult r =
        Run({"--state", Path("loaded.bin"), "--set", "MidGain=9", "--set", "HighDist=3", "--set",
             "MidGain=1.5", "--save-state", Path("saved.bin"), Path("in.wav"), Path("a.wav")});
    ASSERT_EQ(0, r.status) << r.err;
    // Repeats the expected order by hand: the loaded state first, then the options, with MidGain
    // ending at 1.5 and not 9.
    EffectState used = loaded;
    used.MidGain = 1.5f;
    used.HighDist = 3.0f;
    EXPECT_EQ(StateBytes(used), ReadFile(Path("saved.bin")));

    // The saved state renders what its render did.
    ASSERT_EQ(0, Run({"--state", Path("saved.bin"), Path("in.wav"), Path("b.wav")}).status);
    const Sound a = ReadFloatWav(Path("a.wav"));
    EXPECT_TRUE(SameSamples(ProcessedInOneBuffer(used, ReadFloatWav(Path("in.wav"))), a.samples));
    EXPECT_TRUE(SameSamples(a.samples, ReadFloatWav(Path("b.wav")).samples));
}

// "--name=value" is "--name value", for every option that takes a value.
TEST_F(RenderResult, AValueAttachedWithAnEqualsSignIsTheSameOption) {
    // One run gives its options with spaces and one with equals signs, and the outputs are then
    // compared as whole files.
    ASSERT_EQ(0, Run({"--demo-input", Path("in.wav")}).status);
    WriteFile("loaded.bin", StateBytes(HardSetting()));
    const ToolResult spaced =
        Run({"--state", Path("loaded.bin"), "--set", "MidGain=1.5", "--block", "7", "--save-state",
             Path("spaced.bin"), Path("in.wav"), Path("spaced.wav")});
    ASSERT_EQ(0, spaced.status) << spaced.err;
    // --set=MidGain=1.5 has two equals signs: the first ends the option's name, and the second
    // belongs to the NAME=VALUE text.
    const ToolResult attached =
        Run({"--state=" + Path("loaded.bin"), "--set=MidGain=1.5", "--block=7",
             "--save-state=" + Path("attached.bin"), Path("in.wav"), Path("attached.wav")});
    ASSERT_EQ(0, attached.status) << attached.err;
    EXPECT_EQ(ReadFile(Path("spaced.bin")), ReadFile(Path("attached.bin")));
    EXPECT_EQ(ReadFile(Path("spaced.wav")), ReadFile(Path("attached.wav")));
}

TEST_F(RenderResult, SetTakesAnyFloatSpelling) {
    // VALUE is the 32-bit float that strtof reads from the whole text; NaN and infinities are
    // taken too, since the effect stores whatever it is given.
    struct Case {
        const char* text;
        std::uint32_t bits;
    };
    // The rows cover rounding (0.1 goes up to 0x3DCCCCCD), hexadecimal text, the smallest
    // subnormal (1e-45, bits 1), the largest finite float and the sign of -0.
    const Case cases[] = {
        {"0.1", 0x3DCCCCCD},       {"100", 0x42C80000},          {"-2", 0xC0000000},
        {"+5", 0x40A00000},        {"1e-3", 0x3A83126F},         {"3.", 0x40400000},
        {".5", 0x3F000000},        {"0x1p-3", 0x3E000000},       {"1e-45", 0x00000001},
        {"-0", 0x80000000},        {"3.4028235e38", 0x7F7FFFFF}, {"inf", 0x7F800000},
        {"-Infinity", 0xFF800000}, {"nan", 0x7FC00000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The value is read back from the saved state, which holds the parameter itself, whereas
        // the rendered sound would show it only indirectly. Stderr is not compared here, since a
        // value such as NaN brings a warning.
        const ToolResult r = Run({"--demo", Path("out.wav"), "--set",
                                  std::string("OutGain=") + c.text, "--save-state", Path("s.bin")});
        ASSERT_EQ(0, r.status) << r.err;
        EffectState s{};
        const std::string bytes = ReadFile(Path("s.bin"));
        ASSERT_TRUE(LoadEffectState(s, bytes.data(), bytes.size()));
        // Bits are compared because a NaN is unequal to itself and -0 equals 0, so comparing
        // floats would fail on the one and miss the other.
        EXPECT_EQ(c.bits, Bits(s.OutGain)) << "got " << Show(s.OutGain);
    }
}

TEST_F(RenderResult, AValueThatIsNotFiniteIsUsedAsGivenWithAWarning) {
    // The effect takes any float, as the DLL does; the user is told what such a value does to
    // the output, and each row holds the render to those words.
    std::vector<float> in(64);
    // Runs through -0.8 to 0.8 in steps of 0.2. The conversion to int comes before the
    // subtraction, since i % 9 - 4 in an unsigned type would wrap round for remainders below 4.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = float(int(i % 9) - 4) / 5.0f;
    WriteFile("in.wav", WavBytes(3, 1, 48000, 32, FloatData(in)));
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Puts two unusual values in a state file, to show that the warnings depend on the values used
    // and not on their coming from --set.
    EffectState fromState = DefaultEffectState();
    fromState.LowGain = inf;
    fromState.OutGain = nan;
    WriteFile("odd.state", StateBytes(fromState));

    const std::string given = " is NaN: used as given, it ";
    struct Case {
        std::vector<std::string> args;
        std::string says;
        bool (*each)(float);  // what the words promise of every output sample
    };
    // The numbers follow from the bands: -3 is three bands at -1, and -2 is the low and mid bands
    // at -1 with HighGain at 0. For OutGain=-inf the check is for anything not finite, as infinity
    // times 0 is NaN. The row that sets HighDist before LowDist expects the LowDist warning first,
    // so the order of the warnings does not follow the command line. The checks are lambdas
    // without captures, since they are stored as plain function pointers.
    const Case cases[] = {
        {{"--set", "OutGain=nan"},
         "OutGain" + given + "makes every sample of the output NaN\n",
         [](float v) { return std::isnan(v); }},
        {{"--set", "OutGain=-inf"},
         "OutGain is -inf: used as given, it makes the output infinite (NaN where the bands sum to "
         "0)\n",
         [](float v) { return !std::isfinite(v); }},
        {{"--set", "QWidth=inf"},
         "QWidth is inf: used as given, it drives all three bands to full scale (-1 or +1)\n",
         [](float v) { return v == -3.0f; }},
        {{"--set", "Frequency=nan", "--set", "HighGain=0"},
         "Frequency" + given + "drives the low and mid bands to full scale (-1 or +1)\n",
         [](float v) { return v == -2.0f; }},
        {{"--set", "LowGain=0", "--set", "HighGain=0", "--set", "MidGain=-inf"},
         "MidGain is -inf: used as given, it drives the mid band to full scale (-1 or +1)\n",
         [](float v) { return v == -1.0f || v == 1.0f; }},
        {{"--set", "HighDist=inf", "--set", "LowDist=nan"},
         "LowDist" + given +
             "drives the low band to full scale (-1 or +1)\n"
             "vemra-render: warning: HighDist is inf: used as given, it drives the high band to "
             "full "
             "scale (-1 or +1)\n",
         [](float v) { return std::fabs(v) <= 3.0f; }},
        {{"--state", Path("odd.state")},
         "LowGain is inf: used as given, it drives the low band to full scale (-1 or +1)\n"
         "vemra-render: warning: OutGain" +
             given + "makes every sample of the output NaN\n",
         [](float v) { return std::isnan(v); }},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        SCOPED_TRACE(shown);
        const ToolResult r = Run(
            Concat(c.args, {Path("in.wav"), Path("out.wav"), "--save-state", Path("used.state")}));
        ASSERT_EQ(0, r.status) << r.err;
        // The whole of stderr is compared, so an extra warning fails as surely as a missing one.
        EXPECT_EQ("vemra-render: warning: " + c.says, r.err);
        EffectState used{};
        const std::string bytes = ReadFile(Path("used.state"));
        ASSERT_TRUE(LoadEffectState(used, bytes.data(), bytes.size()));
        const std::vector<float> out = ReadFloatWav(Path("out.wav")).samples;
        // Uses the parameters as the tool saved them, so the unusual value has to survive in the
        // record as well as in the sound.
        EXPECT_TRUE(SameSamples(ProcessedInOneBuffer(used, {1, 48000, in}), out));
        // A check separate from the comparison above: that one shows that tool and kernel agree,
        // this one that the warning describes the result truthfully.
        for (std::size_t i = 0; i < out.size(); ++i)
            if (!c.each(out[i])) {
                ADD_FAILURE() << "sample " << i << " is " << Show(out[i])
                              << ", which the words do not say";
                // One failing sample is enough to report; without the break a wrong message could
                // bring up to 64 failures for the row.
                break;
            }
    }
}

}  // namespace
}  // namespace vemra::test
