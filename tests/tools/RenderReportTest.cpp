// What vemra-render says besides writing files: the measurements of --stats and the progress
// bar of a long render on a terminal.
#include <cmath>

#include "RenderToolHarness.h"

namespace vemra::test {
namespace {

using RenderReport = RenderToolTest;

TEST_F(RenderReport, StatsPrintsPeakAndRmsOfEachFile) {
    // RMS is taken over the four samples: (0.25 + 0.0625) / 4 = 0.078125, whose root is 0.279508,
    // or -11.07 dBFS.
    WriteFile("tone.wav", WavBytes(3, 1, 48000, 32, FloatData({0.5f, -0.25f, 0.0f, 0.0f})));
    // 88200 samples in two channels are 44100 frames, exactly one second. Silence must print as
    // -inf, the logarithm of 0.
    WriteFile("silence.wav",
              WavBytes(1, 2, 44100, 16, IntData(std::vector<std::int32_t>(88200), 16)));
    // Values that are not finite are counted but left out of the figures: the RMS is 0.5 from the
    // one remaining sample, where dividing by three would give 0.288675.
    WriteFile("odd.wav", WavBytes(3, 1, 48000, 32, FloatData({-0.5f, NAN, INFINITY})));
    const ToolResult r = Run({"--stats", Path("tone.wav"), Path("silence.wav"), Path("odd.wav")});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(Path("tone.wav") +
                  ": peak 0.500000 (-6.02 dBFS), RMS 0.279508 (-11.07 dBFS), "
                  "1 ch, 48000 Hz, 0.000 s\n" +
                  Path("silence.wav") +
                  ": peak 0.000000 (-inf dBFS), RMS 0.000000 (-inf dBFS), "
                  "2 ch, 44100 Hz, 1.000 s\n" +
                  Path("odd.wav") +
                  ": peak 0.500000 (-6.02 dBFS), RMS 0.500000 (-6.02 dBFS), "
                  "1 ch, 48000 Hz, 0.000 s, 2 samples not finite\n",
              r.out);

    // A good file ahead of the absent one must not hide the failure in the exit status.
    const ToolResult missing = Run({"--stats", Path("tone.wav"), Path("absent.wav")});
    EXPECT_EQ(1, missing.status);
    EXPECT_EQ("vemra-render: " + Path("absent.wav") + ": No such file or directory\n", missing.err);
}

TEST_F(RenderReport, ProgressBarOnlyOnATerminalAndForLongFiles) {
    // Twenty seconds of audio is the threshold; a longer file shows a bar that ends at 100%.
    Sox({"-n", "-r", "48000", "-c", "1", "-b", "16", Path("long.wav"), "synth", "21", "sine",
         "100"});
    // With 21 and 19 seconds, the two inputs lie on either side of the threshold.
    Sox({"-n", "-r", "48000", "-c", "1", "-b", "16", Path("short.wav"), "synth", "19", "sine",
         "100"});

    const ToolResult longOnTerminal = RunOnTerminal({Path("long.wav"), Path("out.wav")});
    ASSERT_EQ(0, longOnTerminal.status) << longOnTerminal.err;
    EXPECT_NE(std::string::npos, longOnTerminal.err.find("rendering " + Path("long.wav") + " ["))
        << "got \"" << longOnTerminal.err << "\"";
    // The bar is searched for within the output, since a terminal also receives the earlier stages
    // of the bar.
    EXPECT_NE(std::string::npos,
              longOnTerminal.err.find("[########################################] 100%"))
        << "got \"" << longOnTerminal.err << "\"";

    const ToolResult shortOnTerminal = RunOnTerminal({Path("short.wav"), Path("out.wav")});
    ASSERT_EQ(0, shortOnTerminal.status);
    EXPECT_EQ("", shortOnTerminal.err);

    // The same long file without a terminal must leave stderr empty, which shows that length alone
    // does not bring up the bar.
    const ToolResult longInALog = Run({Path("long.wav"), Path("out.wav")});
    ASSERT_EQ(0, longInALog.status);
    EXPECT_EQ("", longInALog.err);
}

}  // namespace
}  // namespace vemra::test
