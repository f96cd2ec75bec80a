// Where vemra-render reads and writes: pipes, FIFOs, devices and standard input and output as
// streams; links, modes and long names of the files it replaces; headers that disagree with
// their files; a full disk. Every odd file is made in the scratch directory (FIFOs and device
// nodes by mkfifo and mknod there), and the full disk is a small tmpfs in a mount namespace of
// the test's own: nothing outside the scratch directory is written.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "RenderToolHarness.h"
#include "WithoutTmpfile.h"

namespace vemra::test {
namespace {

using RenderPath = RenderToolTest;

std::uint32_t Word(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(std::uint8_t(bytes.at(at + i))) << (8 * i);
    return v;
}

TEST_F(RenderPath, PipesAndStandardStreamsGiveTheBitsOfFiles) {
    ASSERT_EQ(0, Run({"--demo-input", Path("a.wav")}).status);
    ASSERT_EQ(0, Run({Path("a.wav"), Path("t.wav"), "--set", "MidGain=4"}).status);
    ASSERT_EQ(0, Run({Path("t.wav"), Path("b-files.wav"), "--set", "MidDist=7"}).status);
    const std::string throughFiles = ReadFile(Path("b-files.wav"));

    struct Case {
        const char* what;
        const char* script;
    };
    const Case cases[] = {
        {"a pipe between two renders",
         "\"$0\" a.wav - --set MidGain=4 | \"$0\" - b.wav --set MidDist=7"},
        {"standard input redirected from a file", "\"$0\" - b.wav --set MidDist=7 < t.wav"},
        {"a FIFO each way",
         "mkfifo f1 && { \"$0\" a.wav f1 --set MidGain=4 & \"$0\" f1 b.wav --set MidDist=7; "
         "wait; } && rm f1"},
        {"standard output redirected to a file", "\"$0\" t.wav - --set MidDist=7 > b.wav"},
        {"both standard streams redirected to files", "\"$0\" - - --set MidDist=7 < t.wav > b.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolResult r = RunShell(c.script);
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_EQ("", r.err);
        EXPECT_TRUE(ReadFile(Path("b.wav")) == throughFiles)
            << "b.wav differs from the files' render";
        std::filesystem::remove(Path("b.wav"));
    }
    // A stream's header cannot be written again: its sizes are at their largest.
    const ToolResult piped = RunShell("\"$0\" t.wav - | cat > streamed.wav");
    ASSERT_EQ(0, piped.status) << piped.err;
    const std::string streamed = ReadFile(Path("streamed.wav"));
    ASSERT_EQ(throughFiles.size(), streamed.size());
    EXPECT_EQ(0xFFFFFFFFu, Word(streamed, 4)) << "RIFF size";
    EXPECT_EQ(0xFFFFFFFFu, Word(streamed, 46)) << "fact frames";
    EXPECT_EQ(0xFFFFFFFFu, Word(streamed, 54)) << "data size";
    // Read back as a file, it is taken to its end, with no warning.
    const ToolResult again = Run({Path("streamed.wav"), Path("c.wav")});
    EXPECT_EQ(0, again.status);
    EXPECT_EQ("", again.err);
    EXPECT_EQ(ReadFloatWav(Path("b-files.wav")).samples.size() > 0, true);
}

TEST_F(RenderPath, DevicesAndFifosAreWrittenInPlace) {
    WriteFile("in.wav", WavBytes(3, 1, 48000, 32, FloatData({0.5f, -0.5f, 0.25f})));
    ASSERT_EQ(0, mkfifo(Path("fifo").c_str(), 0644));
    std::string fromFifo;
    // A FIFO stays a FIFO and receives the stream.
    const ToolResult ok = Run({Path("in.wav"), Path("out.wav")});
    ASSERT_EQ(0, ok.status);
    std::thread again([&] { fromFifo = ReadFile(Path("fifo")); });
    const ToolResult streamed = Run({Path("in.wav"), Path("fifo")});
    again.join();
    EXPECT_EQ(0, streamed.status) << streamed.err;
    struct stat st;
    ASSERT_EQ(0, lstat(Path("fifo").c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(SameSamples(ReadFloatWav(Path("out.wav")).samples,
                            ReadWithLibsndfile(Path("out.wav")).samples));
    EXPECT_EQ(ReadFile(Path("out.wav")).substr(58), fromFifo.substr(58)) << "the samples streamed";

    // A character device node made here (the null device's numbers): it stays a device.
    if (mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "mknod: " << std::strerror(errno) << " (device nodes need root)";
    const ToolResult device = Run({Path("in.wav"), Path("null"), "--save-state", Path("null")});
    EXPECT_EQ(0, device.status) << device.err;
    ASSERT_EQ(0, lstat(Path("null").c_str(), &st));
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced by a file";
}

TEST_F(RenderPath, ReplacedFilesKeepTheirLinksAndModes) {
    WriteFile("in.wav", WavBytes(3, 2, 48000, 32, FloatData({0.5f, -0.5f, 0.25f, 1.0f})));
    ASSERT_EQ(0, Run({Path("in.wav"), Path("expected.wav")}).status);
    std::filesystem::create_directory(Path("sub"));
    struct Case {
        const char* out;
        const char* link;
        const char* target;
        mode_t mode;
    };
    const Case cases[] = {
        {"private.wav", nullptr, "private.wav", 0600},
        {"shared.wav", nullptr, "shared.wav", 0640},
        {"link.wav", "sub/target.wav", "sub/target.wav", 0600},
        {"sub/rel-link.wav", "target.wav", "sub/target.wav", 0604},
        {"dangling.wav", "sub/new.wav", "sub/new.wav", 0},
        {"new.wav", nullptr, "new.wav", 0},
    };
    // The file is written with no name and linked in at the end, or, on a file system without
    // unnamed files, under a temporary name and renamed: the same promises either way.
    for (const char* runner : {static_cast<const char*>(nullptr), kWithoutTmpfile}) {
        if (runner && Run({"--help"}, runner).status == 77) {
            GTEST_SKIP() << "no seccomp filter here: the named temporary is not tried";
        }
        const mode_t mask = umask(0);
        umask(mask);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.out) + (runner ? ", named temporary" : ""));
            if (c.mode) {
                WriteFile(c.target, "an earlier render");
                ASSERT_EQ(0, chmod(Path(c.target).c_str(), c.mode));
            }
            if (c.link) {
                ASSERT_EQ(0, symlink(c.link, Path(c.out).c_str()));
            }
            const ToolResult r = Run({Path("in.wav"), Path(c.out)}, runner);
            ASSERT_EQ(0, r.status) << r.err;
            struct stat st;
            ASSERT_EQ(0, lstat(Path(c.out).c_str(), &st));
            EXPECT_EQ(c.link != nullptr, S_ISLNK(st.st_mode)) << "a link stays a link";
            EXPECT_EQ(ReadFile(Path("expected.wav")), ReadFile(Path(c.target)));
            ASSERT_EQ(0, stat(Path(c.target).c_str(), &st));
            EXPECT_EQ(c.mode ? c.mode : 0666 & ~mask, st.st_mode & 07777);
            std::filesystem::remove(Path(c.out));
            std::filesystem::remove(Path(c.target));
        }
        for (const auto& name : Files()) EXPECT_EQ(std::string::npos, name.find(".part-")) << name;
    }
}

TEST_F(RenderPath, NamesUpToTheFileSystemsLimit) {
    WriteFile("in.wav", WavBytes(3, 1, 48000, 32, FloatData({0.5f})));
    const long limit = pathconf(dir_.c_str(), _PC_NAME_MAX);
    for (const long length : {limit - 12, limit - 11, limit}) {
        SCOPED_TRACE(length);
        const std::string name(std::size_t(length - 4), 'n');
        const ToolResult r =
            Run({Path("in.wav"), Path(name + ".wav"), "--save-state", Path(name + ".bin")});
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(2u + 1u, Files().size());
        std::filesystem::remove(Path(name + ".wav"));
        std::filesystem::remove(Path(name + ".bin"));
    }
    const ToolResult tooLong =
        Run({Path("in.wav"), Path(std::string(std::size_t(limit) + 1, 'n'))});
    EXPECT_EQ(1, tooLong.status);
    EXPECT_NE(std::string::npos, tooLong.err.find("File name too long")) << tooLong.err;
}

std::string AuBytes(std::uint32_t dataSize, const std::string& bigEndianData) {
    std::string a = ".snd";
    for (const std::uint32_t v : {24u, dataSize, 6u, 48000u, 1u})
        for (int i = 3; i >= 0; --i) a.push_back(char(v >> (8 * i)));
    return a + bigEndianData;
}

TEST_F(RenderPath, HeadersThatDisagreeWithTheirFilesAreReported) {
    std::vector<float> samples(100);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = float(i) / 128.0f - 0.25f;
    const std::string data = FloatData(samples);
    std::string bigEndian;
    for (std::size_t i = 0; i < data.size(); i += 4)
        bigEndian += std::string{data[i + 3], data[i + 2], data[i + 1], data[i]};
    const std::string wav = WavBytes(3, 1, 48000, 32, data);
    const auto withDataSize = [&](std::uint32_t size) {
        std::string w = wav;
        for (int i = 0; i < 4; ++i) w[42 + i] = char(size >> (8 * i));
        return w;
    };
    std::string badByteRate = wav;
    badByteRate[28] = '\x01';  // nAvgBytesPerSec, which nothing reads
    WriteFile("full.wav", wav);
    WriteFile("cut.wav", wav.substr(0, 46 + 60 * 4));
    WriteFile("junk-after.wav", withDataSize(40 * 4));
    // Data whose size is no whole number of frames, promised or held.
    WriteFile("partial-promised.wav", withDataSize(100 * 4 + 3));
    WriteFile("partial-held.wav", wav.substr(0, 46 + 60 * 4 + 2));
    WriteFile("partial-end.wav", withDataSize(100 * 4 + 3) + std::string(3, '\0'));
    WriteFile("chunk-after.wav", wav + "LIST" + std::string("\x04\0\0\0INFO", 8));
    WriteFile("streamed.wav", withDataSize(0xFFFFFFFF));
    WriteFile("byte-rate.wav", badByteRate);
    WriteFile("au-cut.au", AuBytes(125 * 4, bigEndian));
    WriteFile("au-huge.au", AuBytes(0x7FFFFFF0, bigEndian));
    WriteFile("au-beyond.au", AuBytes(50 * 4, bigEndian));
    WriteFile("au-unknown.au", AuBytes(0xFFFFFFFF, bigEndian));
    Sox({"-n", "-r", "48000", "-c", "1", "-e", "ima-adpcm", Path("ima.wav"), "synth", "0.1", "sine",
         "300"});
    Sox({"-n", "-r", "48000", "-c", "1", "-e", "ms-adpcm", Path("ms.wav"), "synth", "0.1", "sine",
         "300"});
    // A FLAC written to a pipe does not know its length.
    ASSERT_EQ(
        0, RunShell("sox -n -r 48000 -c 1 -b 16 -t flac - synth 1 sine 300 > unknown.flac").status);

    struct Case {
        const char* file;
        int status;
        std::string says;
        std::int64_t frames;
    };
    const Case cases[] = {
        {"full.wav", 0, "", 100},
        {"cut.wav", 0, "its header promises 100 frames but the file holds 60; taking those 60", 60},
        {"junk-after.wav", 0, "240 bytes after the 40 frames that its header gives are not read",
         40},
        {"partial-promised.wav", 0,
         "its header promises 100 frames and a partial frame of 3 bytes "
         "but the file holds 100; taking those 100",
         100},
        {"partial-held.wav", 0,
         "its header promises 100 frames but the file holds 60 frames and a "
         "partial frame of 2 bytes; taking those 60",
         60},
        {"partial-end.wav", 0, "its data ends in a partial frame of 3 bytes, which is not read",
         100},
        {"chunk-after.wav", 0, "", 100},
        {"streamed.wav", 0, "", 100},
        {"byte-rate.wav", 0, "", 100},
        {"ima.wav", 0, "", -1},
        {"ms.wav", 0, "", -1},
        {"unknown.flac", 0, "", 48000},
        {"au-cut.au", 0, "its header promises 125 frames but the file holds 100; taking those 100",
         100},
        {"au-huge.au", 1, "the file's header is malformed (its data runs past the end of the file)",
         0},
        {"au-beyond.au", 0, "200 bytes after the 50 frames that its header gives are not read", 50},
        {"au-unknown.au", 0, "", 100},
    };
    for (const Case& c : cases) {
        for (const bool piped : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (piped ? " through a pipe" : ""));
            // Through a pipe the same faults are seen at the end of the stream. (libsndfile reads
            // no FLAC from a pipe, and tells of no partial frame in a stream.)
            if (piped && (c.says.find("promises") != std::string::npos || c.status != 0 ||
                          c.says.find("partial") != std::string::npos ||
                          std::string(c.file).find(".flac") != std::string::npos))
                continue;
            std::filesystem::remove(Path("out.wav"));
            const ToolResult r =
                piped ? RunShell(std::string("cat ") + c.file + " | \"$0\" - out.wav")
                      : Run({Path(c.file), Path("out.wav")});
            EXPECT_EQ(c.status, r.status) << r.err;
            const std::string name = piped ? "-" : Path(c.file);
            if (c.says.empty())
                EXPECT_EQ("", r.err);
            else
                EXPECT_EQ(std::string("vemra-render: ") + (c.status ? "" : "warning: ") + name +
                              ": " + c.says + "\n",
                          r.err);
            if (c.status != 0) {
                EXPECT_FALSE(std::filesystem::exists(Path("out.wav")));
                continue;
            }
            const Sound out = ReadFloatWav(Path("out.wav"));
            if (c.frames >= 0)
                EXPECT_EQ(std::size_t(c.frames), out.samples.size());
            else
                EXPECT_EQ(ReadWithLibsndfile(Path(c.file)).samples.size(), out.samples.size());
        }
    }
    // Through a pipe, a header that promises more is found out where the stream ends.
    const ToolResult cut = RunShell("cat cut.wav | \"$0\" - out.wav");
    EXPECT_EQ(0, cut.status);
    EXPECT_EQ(
        "vemra-render: warning: -: the stream ends after 60 of the 100 frames that its header "
        "promises\n",
        cut.err);
    const ToolResult huge = RunShell("cat au-huge.au | \"$0\" - out.wav");
    EXPECT_EQ(
        "vemra-render: warning: -: 400 bytes after the 0 frames that its header gives are not "
        "read\n",
        huge.err);
}

TEST_F(RenderPath, AStalledStreamEndsAtAnInterrupt) {
    WriteFile("in.wav", WavBytes(3, 1, 48000, 32, FloatData(std::vector<float>(5000, 0.25f))));
    // No writer at all, a header and no more, half the data: each waits until the signal.
    struct Case {
        const char* what;
        const char* feed;
    };
    const Case cases[] = {
        {"a FIFO with no writer", ""},
        {"a pipe that stops before the header ends", "head -c 20 in.wav"},
        {"a pipe that stops mid-stream", "head -c 10000 in.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string render = *c.feed ? std::string("{ ") + c.feed +
                                                 "; sleep 30 & echo $! > sleeper; wait; } > fifo & "
                                                 "\"$0\" - out.wav < fifo &"
                                           : "\"$0\" fifo out.wav &";
        // The shell starts the render, lets it get under way and interrupts it.
        const ToolResult r = RunShell(
            "rm -f fifo; mkfifo fifo; " + render +
            " pid=$!; sleep 0.3; kill -INT $pid; "
            "wait $pid; s=$?; [ -f sleeper ] && kill $(cat sleeper); rm -f fifo sleeper; exit $s");
        EXPECT_EQ(130, r.status) << r.err;
        EXPECT_EQ("vemra-render: interrupted; nothing written\n", r.err);
        EXPECT_EQ((std::set<std::string>{"in.wav"}), Files());
    }
}

TEST_F(RenderPath, AFullDiskLeavesTheOldFileAndSaysWhy) {
    // A tmpfs of 256 KiB in a mount namespace of this test's own, over the scratch directory's
    // subdirectory "disk": OUT there is an earlier render, and the new one does not fit. The
    // same with the temporary under a name, as where the file system has no unnamed files.
    ASSERT_EQ(0, Run({"--demo-input", Path("demo.wav")}).status);
    std::filesystem::create_directory(Path("disk"));
    for (const std::string runner : {"", kWithoutTmpfile}) {
        SCOPED_TRACE(runner.empty() ? "unnamed temporary" : "named temporary");
        const ToolResult r = RunShell(
            "unshare -m sh -c 'mount -t tmpfs -o size=256k tmpfs disk || exit 77; "
            "printf \"an earlier render\" > disk/out.wav; " +
            runner +
            " \"$0\" demo.wav disk/out.wav --save-state disk/s.bin; s=$?; "
            "cat disk/out.wav; ls disk >&2; exit $s' \"$0\"");
        if (r.status == 77) GTEST_SKIP() << "no mount namespace or seccomp filter here: " << r.err;
        EXPECT_EQ(1, r.status);
        EXPECT_EQ("vemra-render: cannot write " + std::string("disk/out.wav") +
                      ": No space left on device\nout.wav\n",
                  r.err);
        EXPECT_EQ("an earlier render", r.out);
    }
}

}  // namespace
}  // namespace vemra::test
