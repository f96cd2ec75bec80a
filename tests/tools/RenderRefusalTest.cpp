// What vemra-render refuses: formats the effect does not take, bad arguments and bad files;
// each with one clear line, a non-zero status, and nothing written or left behind.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "RenderToolHarness.h"
#include "WithoutTmpfile.h"

// Drives vemra-render into refusals, failed reads, signals and one shortened input, then checks
// exit status, stderr and what the scratch directory holds. The table-driven tests build their
// inputs first, take a snapshot of the names with Files(), and compare it again after each run, so
// anything created later must be in place before the snapshot. The two tests that stop a running
// render need a live child instead: StartWriting spawns it and polls WrittenFiles, which reads
// /proc, until the output files are open, and the test then signals the child and reaps it. Status
// 2 stands for a refused format, 1 for other refusals and failures, 130 for a handled signal.
extern char** environ;

namespace vemra::test {
namespace {

using RenderRefusal = RenderToolTest;

// One line, starting with the tool's name and holding the given words.
::testing::AssertionResult OneLineSaying(const std::string& err, const std::string& words) {
    // The first newline must also be the last character, which rules out empty text, a missing
    // line end and a second line in one test.
    const bool oneLine = !err.empty() && err.back() == '\n' && err.find('\n') == err.size() - 1;
    // rfind with position 0 can match only at the start, so this is a prefix test that doesn't
    // scan the rest of the text.
    if (oneLine && err.rfind("vemra-render: ", 0) == 0 && err.find(words) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got stderr \"" << err << "\", expected one line with \"" << words << "\"";
}

// Status 2 is kept apart from the status 1 of the other refusals, so a caller can tell an
// unsuitable format from a bad argument or file.
TEST_F(RenderRefusal, FormatsTheEffectRefusesGetStatus2) {
    // Sits exactly on the limit: the message says more than 44000 Hz, so 44000 itself must be
    // refused although stereo is accepted.
    Sox({"-n", "-r", "44000", "-c", "2", "-e", "floating-point", "-b", "32", Path("44000.wav"),
         "synth", "0.1", "sine", "440"});
    // Here the rate is acceptable and the channel count alone causes the refusal.
    Sox({"-n", "-r", "48000", "-c", "3", "-e", "floating-point", "-b", "32", Path("3ch.wav"),
         "synth", "0.1", "sine", "440"});
    Sox({"-n", "-r", "22050", "-c", "1", "-b", "16", Path("22050.wav"), "synth", "0.1", "sine",
         "440"});
    Sox({"-n", "-r", "96000", "-c", "6", "-b", "24", Path("6ch.wav"), "synth", "0.1", "sine",
         "440"});
    struct Case {
        const char* file;
        const char* says;
    };
    // Each row pins the part of the message that describes the input. The mono row expects "1
    // channel" and the others "channels", so the plural is checked too.
    const Case cases[] = {
        {"44000.wav", "not 2 channels at 44000 Hz"},
        {"3ch.wav", "not 3 channels at 48000 Hz"},
        {"22050.wav", "not 1 channel at 22050 Hz"},
        {"6ch.wav", "not 6 channels at 96000 Hz"},
    };
    // Taken after the last Sox call, since the generated inputs would otherwise count as files the
    // tool wrote.
    const auto before = Files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Asking for a saved state as well as OUT shows that neither of the two outputs is created
        // before the format is checked.
        const ToolResult r = Run({Path(c.file), Path("out.wav"), "--save-state", Path("s.bin")});
        EXPECT_EQ(2, r.status);
        EXPECT_TRUE(OneLineSaying(r.err, "the effect takes mono or stereo at more than 44000 Hz"));
        EXPECT_TRUE(OneLineSaying(r.err, c.says));
        EXPECT_EQ(before, Files()) << "nothing may be written";
    }
}

TEST_F(RenderRefusal, ErrorsWriteNothingAndLeaveNothing) {
    // Two stereo frames of 32-bit float, the valid input that most rows of the table use so that
    // just one thing is wrong in each.
    WriteFile("good.wav", WavBytes(3, 2, 48000, 32, FloatData({0.1f, 0.2f, 0.3f, 0.4f})));
    WriteFile("text.wav", "these are not the samples you are looking for\n");
    // Thirty bytes end inside the header, so there is no usable format or data. A cut within the
    // data is a different matter: that is rendered with a warning, as
    // ACutShortFileIsRenderedAsFarAsItGoesWithAWarning shows.
    WriteFile("cut.wav", WavBytes(3, 2, 48000, 32, FloatData({0.1f, 0.2f})).substr(0, 30));
    // One byte below and one byte above the 36 a state must have, so that both directions of the
    // size check are tried.
    WriteFile("s35.bin", std::string(35, '\0'));
    WriteFile("s37.bin", std::string(37, '\0'));
    WriteFile("existing.wav", "an earlier render");
    // Real compressed files that fail only once the render is under way: one damaged in the
    // middle, one cut short.
    Sox({"-n", "-r", "48000", "-c", "2", "-b", "16", Path("song.flac"), "synth", "3", "sine",
         "300"});
    std::string flac = ReadFile(Path("song.flac"));
    std::filesystem::remove(Path("song.flac"));
    // The kept half and the damage below meet at the same midpoint, so both files start with an
    // intact header and good audio, and opening them succeeds.
    WriteFile("cut.flac", flac.substr(0, flac.size() / 2));
    // Overwrites 2000 bytes from the midpoint on, which needs a FLAC file of at least 4000 bytes;
    // shortening the tone above could break that.
    for (std::size_t i = flac.size() / 2; i < flac.size() / 2 + 2000; ++i) flac[i] = '\xAA';
    WriteFile("damaged.flac", flac);
    const std::string good = Path("good.wav"), out = Path("out.wav"), keep = Path("existing.wav");
    const std::string saved = Path("saved.bin");
    // The link text is relative and is resolved from the directory that holds the link, so it
    // reaches good.wav in the scratch directory.
    ASSERT_EQ(0, symlink("good.wav", Path("good-link.wav").c_str()));
    // A hard link has a path of its own and no target to follow, so comparing resolved paths would
    // not reveal it as good.wav; the device and inode do.
    ASSERT_EQ(0, link(good.c_str(), Path("good-hard.wav").c_str()));

    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // Several numbers sit right at a limit. 1e39 and 2^128 exceed the largest float, about 3.4e38.
    // 2^-150 is half the smallest subnormal, 2^-149, and rounds to 0. 2147483648 is one more than
    // the largest block size. Rows that name keep as OUT show that an existing file survives a
    // failure, including one that comes after reading has begun, as with damaged.flac.
    const Case cases[] = {
        {{}, "missing IN and OUT"},
        {{good}, "missing OUT"},
        {{good, out, Path("more.wav")}, "unexpected argument"},
        {{"--demo"}, "missing OUT"},
        {{"--stats"}, "needs at least one FILE"},
        {{"--bogus", good, out}, "unknown option --bogus"},
        {{Path("absent.wav"), out, "--save-state", saved}, "No such file or directory"},
        {{Path("text.wav"), keep}, "not a sound file"},
        {{Path("cut.wav"), out}, "not a sound file"},
        {{Path(""), out}, "Is a directory"},
        {{Path("damaged.flac"), keep, "--save-state", saved}, "read failed"},
        {{Path("cut.flac"), out}, "read failed"},
        {{"--set", "Loudness=2", good, keep, "--save-state", saved}, "unknown parameter Loudness"},
        {{"--set", "lowgain=2", good, out}, "unknown parameter lowgain"},
        {{"--set", "LowGain", good, out}, "expected NAME=VALUE"},
        {{"--set", "=3", good, out}, "--set =3: the parameter name is missing (one of Frequency, "},
        {{"--set", "LowGain=abc", good, out, "--save-state", saved}, "not a number"},
        {{"--set", "LowGain=", good, out}, "not a number"},
        {{"--set", "LowGain=1.5x", good, out}, "not a number"},
        {{"--set", "LowGain= 1", good, out}, "not a number"},
        {{"--set", "LowGain=1,5", good, out}, "not a number"},
        {{"--set", "LowGain=1e39", good, out}, "beyond the range of a 32-bit float"},
        {{"--set", "LowGain=-0x1p128", good, out}, "beyond the range of a 32-bit float"},
        {{"--set", "LowGain=1e-50", good, out},
         "too small for a 32-bit float, which would make it 0"},
        {{"--set", "LowGain=0x1p-150", good, out}, "too small for a 32-bit float"},
        {{"--set", "LowGain=nan(123)", good, out}, "a NaN with a payload is not taken"},
        {{"--set", "LowGain=0x", good, out}, "not a number"},
        {{"--set", "LowGain=+-1", good, out}, "not a number"},
        {{"--state", Path(""), good, out}, "--state " + Path("") + ": Is a directory"},
        {{"--set"}, "--set needs a value"},
        {{"--state", Path("s35.bin"), good, keep}, "35 bytes; a saved state is exactly 36"},
        {{"--state", Path("s37.bin"), good, out}, "more than 36 bytes"},
        {{"--state", Path("absent.bin"), good, out}, "No such file or directory"},
        {{"--state", "a", "--state", "b", good, out}, "--state given twice"},
        {{"--block", "0", good, out}, "--block 0: expected a whole number of frames"},
        {{"--block", "-4", good, out}, "--block -4"},
        {{"--block", "2147483648", good, out}, "from 1 to 2147483647"},
        {{"--block", "64k", good, out}, "--block 64k"},
        {{"--block", "", good, out}, "expected a whole number"},
        {{"--demo-input", out, "--set", "LowGain=2"}, "takes no --set"},
        {{"--demo", out, "--stats"}, "cannot be combined"},
        {{good, Path("no/such/dir/out.wav")}, "No such file or directory"},
        {{good, Path("")}, "Is a directory"},
        {{good, out, "--save-state", Path("no/such/dir/s.bin")}, "No such file or directory"},
        // No two of IN, OUT and the saved state may be one file, by any name.
        {{good, good, "--save-state", saved}, good + ": the same file as IN"},
        {{good, Path("./good.wav")}, "the same file as IN"},
        {{good, Path("good-link.wav")}, "the same file as IN"},
        {{good, Path("good-hard.wav")}, "the same file as IN"},
        {{good, keep, "--save-state", keep}, "--save-state " + keep + ": the same file as OUT"},
        {{good, out, "--save-state", Path("./out.wav")}, "the same file as OUT"},
        {{good, keep, "--save-state", good}, "--save-state " + good + ": the same file as IN"},
        {{"--demo", out, "--save-state", out}, "the same file as OUT"},
    };
    // Must follow the creation of the links as well as the inputs, since their names are part of
    // the snapshot.
    const auto before = Files();
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        SCOPED_TRACE("vemra-render" + shown);
        const ToolResult r = Run(c.args);
        EXPECT_EQ(1, r.status);
        // The expected words are matched anywhere in the line, so a row can give just the part
        // that identifies its error.
        EXPECT_TRUE(OneLineSaying(r.err, c.says));
        EXPECT_EQ("", r.out);
        EXPECT_EQ(before, Files()) << "nothing may be written, no temporary left";
        // Checked by content because the snapshot holds names, and an OUT overwritten in place
        // would keep its name.
        EXPECT_EQ("an earlier render", ReadFile(keep)) << "an existing OUT stays as it was";
        // Guards the input in the rows that name it a second time, as OUT or as the saved state,
        // directly or through a link.
        EXPECT_EQ(WavBytes(3, 2, 48000, 32, FloatData({0.1f, 0.2f, 0.3f, 0.4f})), ReadFile(good));
    }
}

TEST_F(RenderRefusal, AStandardStreamOnAnotherOfTheRendersFilesIsRefused) {
    // The shell may open standard output onto IN, or standard input onto OUT or the saved
    // state: by its device and inode it is then one file with the other, and the render would
    // write over what it reads. A closed or write-only standard input is no sound file either.
    const std::string wav = WavBytes(3, 2, 48000, 32, FloatData({0.1f, 0.2f, 0.3f, 0.4f}));
    WriteFile("in.wav", wav);
    WriteFile("out.wav", "an earlier render");
    WriteFile("s.bin", "an earlier state");
    // Gives the same inode a second name, so a message can be checked for the name the user typed,
    // hard.wav, and not the one behind the stream.
    ASSERT_EQ(0, link(Path("in.wav").c_str(), Path("hard.wav").c_str()));
    ASSERT_EQ(0, symlink("out.wav", Path("soft.wav").c_str()));
    const std::string toStdout = "OUT - (standard output): the same file as IN ";
    struct Case {
        const char* script;
        std::string says;
    };
    // In each script "$0" is the tool. The redirections that open a regular file for output use
    // 1<> or >>, which do not truncate it; a plain > would have the shell empty the file before
    // the tool starts, and the content checks below would fail whatever the tool did. <&- and >&-
    // close a stream, 0>/dev/null leaves standard input open for writing only, and <. makes it the
    // directory.
    const Case cases[] = {
        {"\"$0\" in.wav - 1<>in.wav", toStdout + "in.wav"},
        {"\"$0\" in.wav - >>in.wav", toStdout + "in.wav"},
        {"\"$0\" hard.wav - 1<>in.wav", toStdout + "hard.wav"},
        {"\"$0\" - - <in.wav 1<>hard.wav", toStdout + "- (standard input)"},
        {"\"$0\" - out.wav <out.wav", "OUT out.wav: the same file as IN - (standard input)"},
        {"\"$0\" - soft.wav <out.wav", "OUT soft.wav: the same file as IN - (standard input)"},
        {"\"$0\" in.wav out.wav --save-state - 1<>in.wav",
         "--save-state - (standard output): the same file as IN in.wav"},
        {"\"$0\" in.wav - --save-state s.bin 1<>s.bin",
         "--save-state s.bin: the same file as OUT - (standard output)"},
        {"\"$0\" --demo - --save-state s.bin >>s.bin",
         "--save-state s.bin: the same file as OUT - (standard output)"},
        {"\"$0\" - out.wav --save-state s.bin <s.bin",
         "--save-state s.bin: the same file as IN - (standard input)"},
        {"\"$0\" - out.wav <&-", "-: standard input is closed"},
        {"\"$0\" - out.wav 0>/dev/null", "-: standard input is not open for reading"},
        {"\"$0\" - out.wav <.", "-: standard input is a directory"},
        {"\"$0\" in.wav - >&-", "cannot write -: standard output is closed"},
    };
    const auto before = Files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const ToolResult r = RunShell(c.script);
        EXPECT_EQ(1, r.status);
        // Compares the whole of stderr, unlike OneLineSaying, because the way both files are named
        // is what these rows are about.
        EXPECT_EQ("vemra-render: " + c.says + "\n", r.err);
        EXPECT_EQ(before, Files()) << "nothing may be written, no temporary left";
        // The three contents are compared after each script, since a render writing through a
        // redirected stream would change a file without changing the list of names.
        EXPECT_EQ(wav, ReadFile(Path("in.wav")));
        EXPECT_EQ("an earlier render", ReadFile(Path("out.wav")));
        EXPECT_EQ("an earlier state", ReadFile(Path("s.bin")));
    }
}

// The counterpart of the refusals: when the header is readable and some frames are there, the tool
// succeeds with status 0 and says what it left out.
TEST_F(RenderRefusal, ACutShortFileIsRenderedAsFarAsItGoesWithAWarning) {
    // A copy cut off mid-data: the header promises more frames than the file holds.
    std::vector<float> samples(200);
    // Repeats a ramp of 17 steps from -0.5 to about 0.44. As 17 is odd, the two channels differ
    // within a frame, so swapped or shifted samples would show.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = float(i % 17) / 17.0f - 0.5f;
    const std::string whole = WavBytes(3, 2, 48000, 32, FloatData(samples));
    const std::size_t keptFrames = 60;
    // The header takes 46 bytes and a stereo float frame 2 * 4 = 8, so the file keeps 46 + 60 * 8
    // = 526 bytes and ends on a frame boundary. The 200 samples written to the header's count are
    // 100 frames.
    WriteFile("cut.wav", whole.substr(0, 46 + keptFrames * 8));

    const ToolResult r = Run({Path("cut.wav"), Path("out.wav")});
    EXPECT_EQ(0, r.status);
    EXPECT_TRUE(OneLineSaying(r.err, "warning: " + Path("cut.wav") +
                                         ": its header promises 100 frames but the file holds 60; "
                                         "taking those 60"));
    // The expected output comes from the same 60 frames, 120 samples, so padding the missing 40
    // with silence would fail the comparison.
    samples.resize(keptFrames * 2);
    EXPECT_TRUE(SameSamples(ProcessedInOneBuffer(DefaultEffectState(), {2, 48000, samples}),
                            ReadFloatWav(Path("out.wav")).samples));
}

// The files of the scratch directory that process pid has open, other than `except`: what it
// writes, once it writes (a file with no name shows as "DIR/#inode (deleted)").
std::vector<std::string> WrittenFiles(pid_t pid, const std::string& dir,
                                      const std::string& except) {
    std::vector<std::string> files;
    // With an error code, a process whose fd directory can't be opened gives an empty iteration
    // instead of an exception. The result is then an empty list, which StartWriting takes as not
    // writing yet.
    std::error_code error;
    // The links in /proc show resolved paths, so a scratch directory reached through a symlink has
    // to be resolved before comparing. The trailing slash keeps a sibling whose name merely begins
    // the same from matching.
    const std::string real = std::filesystem::canonical(dir, error).string() + "/";
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string to = std::filesystem::read_symlink(fd.path(), error).string();
        // A descriptor may close between the listing and this read, which sets error and skips the
        // entry. Pipes, terminals and libraries outside the directory fail the prefix test.
        if (!error && to.rfind(real, 0) == 0 && to != real + except) files.push_back(to);
    }
    return files;
}

// Starts argv and waits until it has `count` files of dir open besides `except`.
pid_t StartWriting(const std::vector<std::string>& args, const std::string& dir,
                   const std::string& except, std::size_t count) {
    // Holds pointers into the strings of args, which must stay alive and unchanged until
    // posix_spawn returns; the null pointer ends the list.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawn returns an error number and does not search PATH, so args[0] must be a path to
    // the program. Callers check for the -1.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    // Gives up after 5000 polls of at least 1 ms, some five seconds, and returns the pid all the
    // same. Callers therefore count the files again to learn whether the render got that far.
    for (int i = 0; i < 5000 && WrittenFiles(pid, dir, except).size() < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The caller now owns a running child and has to end it and call waitpid.
    return pid;
}

TEST_F(RenderRefusal, InterruptedRenderLeavesNothing) {
    // Long enough at one frame per buffer that the signal lands mid-render. Where the file
    // system has no unnamed files, the temporary has a name beside OUT, and goes too.
    Sox({"-n", "-r", "48000", "-c", "2", "-b", "16", Path("long.wav"), "synth", "120", "sine",
         "100"});
    // Tries the wrapper on a harmless command first; status 77 is taken to mean that the seccomp
    // filter could not be set up, and the named rounds are then left out.
    const bool canName = Run({"--help"}, kWithoutTmpfile).status != 77;
    for (const bool named : {false, true}) {
        if (named && !canName) continue;
        for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + (named ? ", named temporary" : ""));
            const auto before = Files();
            // One frame per buffer makes 120 * 48000 = 5,760,000 buffers, which leaves ample time
            // between the first open output and the end.
            std::vector<std::string> args{VEMRA_RENDER_PATH, Path("long.wav"), Path("out.wav"),
                                          "--block", "1"};
            // The wrapper becomes the program that is spawned and the render its argument.
            // WrittenFiles looks at the spawned pid, so the wrapper has to turn into the render
            // under that pid and not start it as a child.
            if (named) args.insert(args.begin(), WITHOUT_TMPFILE_PATH);
            const pid_t pid = StartWriting(args, dir_, "long.wav", 1);
            ASSERT_GT(pid, 0);
            // Has to be read while the process lives, because its open descriptors vanish from
            // /proc when it ends.
            const std::vector<std::string> written = WrittenFiles(pid, dir_, "long.wav");
            bool partNamed = false;
            // An unnamed temporary does not appear in the directory, so a name with ".part-" tells
            // which of the two methods the render really used.
            for (const std::string& name : Files())
                partNamed |= name.find(".part-") != std::string::npos;
            kill(pid, sig);
            int status = 0;
            // The child is reaped before the assertions below, which leave the test on failure and
            // would otherwise leave it behind.
            waitpid(pid, &status, 0);
            ASSERT_EQ(1u, written.size()) << "the render never began";
            EXPECT_EQ(named, partNamed) << "the temporary is " << written[0];
            // The process must catch the signal, clean up and exit by itself; dying from the
            // signal would mean that no cleanup of a named temporary had run.
            ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
            // The same status is expected for the three signals, not 128 plus the signal number,
            // which would be 143 for SIGTERM.
            EXPECT_EQ(130, WEXITSTATUS(status));
            EXPECT_EQ(before, Files());
        }
    }
    // Comes last so that the unnamed rounds have run and been checked before the test is reported
    // as skipped.
    if (!canName) GTEST_SKIP() << "no seccomp filter here: the named temporary was not tried";
}

TEST_F(RenderRefusal, AKilledRenderLeavesNothing) {
    // SIGKILL runs no handler: OUT and the saved state are written into files that have no
    // name until they are complete, so that a kill leaves nothing, for a new OUT as for one
    // replaced. The input is a FIFO that gives part of a file and then nothing, so the render
    // is under way when the kill comes.
    const int probe = open(dir_.c_str(), O_TMPFILE | O_RDWR, 0600);
    if (probe < 0) GTEST_SKIP() << "the scratch directory's file system has no O_TMPFILE";
    close(probe);
    // The whole file would be 46 + 5000 * 4 = 20046 bytes, so the 10000 fed below contain the
    // header and about half of the samples.
    const std::string wav = WavBytes(3, 1, 48000, 32, FloatData(std::vector<float>(5000, 0.25f)));
    WriteFile("out.wav", "an earlier render");
    ASSERT_EQ(0, mkfifo(Path("fifo").c_str(), 0600));
    for (const char* out : {"out.wav", "new.wav"}) {
        SCOPED_TRACE(out);
        // On Linux, opening a FIFO for both reading and writing does not wait for another process,
        // and as this descriptor counts as a writer, the render waits for more data and sees no
        // end of file.
        const int feed = open(Path("fifo").c_str(), O_RDWR);  // a writer that never ends
        // Nobody reads yet, so the bytes must fit in the pipe's buffer, 64 KiB by default; a
        // larger amount would block the test here.
        ASSERT_EQ(ssize_t(10000), write(feed, wav.data(), 10000));
        // Waits for two files, one for OUT and one for the saved state, so that the kill comes
        // when both are open.
        const pid_t pid = StartWriting(
            {VEMRA_RENDER_PATH, Path("fifo"), Path(out), "--save-state", Path("s.bin")}, dir_,
            "fifo", 2);
        ASSERT_GT(pid, 0);
        const std::size_t written = WrittenFiles(pid, dir_, "fifo").size();
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // Closed after the render has been reaped: with both ends gone the kernel drops the unread
        // bytes, and the second round starts with an empty FIFO.
        close(feed);
        ASSERT_EQ(2u, written) << "the render never began";
        // Makes sure the render was ended by the kill and had not stopped earlier with an error of
        // its own, which would prove nothing about leftovers.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // Neither new.wav nor s.bin may be there, and out.wav is still the earlier one in both
        // rounds.
        EXPECT_EQ((std::set<std::string>{"fifo", "out.wav"}), Files());
        EXPECT_EQ("an earlier render", ReadFile(Path("out.wav")));
    }
}

}  // namespace
}  // namespace vemra::test
