/*
 * Starts command-line programs with their output caught, builds WAV fixtures byte by byte, and
 * reads sound files back for bit-exact comparison. The four runners of the test fixture all end in
 * Spawn, which keeps its capture files in the directory that SetUp made and TearDown removes.
 * Expected samples come from ProcessedInOneBuffer, actual ones from one of the two readers, and
 * SameSamples compares them. Problems are reported through googletest, so the helpers belong
 * inside a running test.
 */
#include "RenderToolHarness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sndfile.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "StreamSession.h"

// Handed to posix_spawnp so that children inherit the test's environment; POSIX leaves this
// declaration to the program.
extern char** environ;

namespace vemra::test {

namespace {

// Appends the low bytes of v, least significant first: Put(out, 18, 4) adds 12 00 00 00 in hex. A
// negative sample converted to unsigned keeps its two's complement bytes.
void Put(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char(v >> (8 * i)));
}

// The inverse of Put. at() throws on a truncated file instead of reading past the end, and the
// cast through uint8_t keeps a byte of 0x80 or more from being sign-extended into the higher bits.
std::uint32_t Get(const std::string& in, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint32_t(std::uint8_t(in.at(at + i))) << (8 * i);
    return v;
}

// Runs argv[0] from PATH with stdout and stderr caught in files of the scratch directory.
ToolResult Spawn(const std::string& dir, const std::vector<std::string>& args) {
    // Fixed names, so only one Spawn at a time may use a directory. Both files are removed before
    // returning, or Files() would list them among the tool's own output.
    const std::string outPath = dir + "/.stdout";
    const std::string errPath = dir + "/.stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // An empty stdin: a child that reads it gets end of file at once instead of waiting on the
    // developer's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);

    std::vector<char*> argv;
    // The pointers borrow from args, which must stay unchanged until the spawn call has returned.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    ToolResult result;
    pid_t pid;
    // A nonzero return means there is no child to wait for; the result then keeps its status of -1
    // and empty texts.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        ADD_FAILURE() << "cannot start " << args[0];
        return result;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit with 3 gives 3; a child killed by signal 9 gives 137, as a shell would report it.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

// Inside single quotes the shell treats nothing as special except the closing quote, so each quote
// in s closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& s) {
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

std::string WavBytes(std::uint16_t formatTag, int channels, int sampleRate, int bitsPerSample,
                     const std::string& data) {
    // Bytes per frame: 2 channels of 16 bits give 4, and at 48000 Hz a byte rate of 192000.
    const std::uint32_t blockAlign = std::uint32_t(channels * bitsPerSample / 8);
    std::string w = "RIFF";
    // Counts what follows this field: WAVE, the fmt header and body, the data header and the data.
    // With 100 bytes of data it is 138, in a file of 146.
    Put(w, std::uint32_t(4 + 8 + 18 + 8 + data.size()), 4);
    w += "WAVEfmt ";
    Put(w, 18, 4);
    Put(w, formatTag, 2);
    Put(w, std::uint32_t(channels), 2);
    Put(w, std::uint32_t(sampleRate), 4);
    Put(w, std::uint32_t(sampleRate) * blockAlign, 4);
    Put(w, blockAlign, 2);
    Put(w, std::uint32_t(bitsPerSample), 2);
    // The size of the format extension, which is empty; these two bytes make the fmt body 18 long
    // rather than 16.
    Put(w, 0, 2);
    w += "data";
    Put(w, std::uint32_t(data.size()), 4);
    return w + data;
}

std::string FloatData(const std::vector<float>& samples) {
    std::string d;
    for (const float s : samples) Put(d, Bits(s), 4);
    return d;
}

std::string IntData(const std::vector<std::int32_t>& samples, int bitsPerSample) {
    std::string d;
    // WAV stores 8-bit samples unsigned around 128, so -128 becomes 0 and 127 becomes 255. Wider
    // samples are signed and need no offset.
    for (const std::int32_t s : samples)
        Put(d, bitsPerSample == 8 ? std::uint32_t(s + 128) : std::uint32_t(s), bitsPerSample / 8);
    return d;
}

Sound ReadFloatWav(const std::string& path) {
    const std::string w = ReadFile(path);
    Sound sound;
    EXPECT_GE(w.size(), 12u) << path;
    // EXPECT_GE does not leave the function, so this return keeps the header checks below off a
    // file too short for them.
    if (w.size() < 12) return sound;
    EXPECT_EQ("RIFF", w.substr(0, 4));
    EXPECT_EQ(w.size() - 8, Get(w, 4, 4)) << "RIFF size";
    EXPECT_EQ("WAVE", w.substr(8, 4));
    bool haveFormat = false;
    for (std::size_t at = 12; at + 8 <= w.size();) {
        const std::string id = w.substr(at, 4);
        const std::uint32_t size = Get(w, at + 4, 4);
        const std::size_t body = at + 8;
        if (id == "fmt ") {
            EXPECT_EQ(3u, Get(w, body, 2)) << "format tag";
            sound.channels = int(Get(w, body + 2, 2));
            sound.sampleRate = int(Get(w, body + 4, 4));
            EXPECT_EQ(std::uint32_t(sound.sampleRate * sound.channels * 4), Get(w, body + 8, 4));
            EXPECT_EQ(std::uint32_t(sound.channels * 4), Get(w, body + 12, 2)) << "block align";
            EXPECT_EQ(32u, Get(w, body + 14, 2)) << "bits per sample";
            haveFormat = true;
        } else if (id == "data") {
            EXPECT_TRUE(haveFormat) << "data before fmt";
            EXPECT_LE(body + size, w.size()) << "data chunk runs past the end";
            // Bounded by the declared size and by the real end of the file, so a bad size is
            // reported without a read past the end. A partial last sample is dropped: a size of 10
            // yields two.
            for (std::size_t i = 0; i + 4 <= size && body + i + 4 <= w.size(); i += 4)
                sound.samples.push_back(FromBits(Get(w, body + i, 4)));
        }
        // RIFF chunks start at even offsets, and the pad byte is not counted in size: a 5-byte
        // body is followed by the next header 6 bytes on.
        at = body + size + (size & 1);
    }
    EXPECT_TRUE(haveFormat) << path << " has no fmt chunk";
    return sound;
}

Sound ReadWithLibsndfile(const std::string& path) {
    // libsndfile wants the format field zero when opening for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    Sound sound;
    if (!file) {
        // With no handle to ask, a null argument fetches the error of the failed open.
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return sound;
    }
    sound.channels = info.channels;
    sound.sampleRate = info.samplerate;
    sound.samples.resize(std::size_t(info.frames) * info.channels);
    EXPECT_EQ(info.frames, sf_readf_float(file, sound.samples.data(), info.frames));
    sf_close(file);
    return sound;
}

// Works on a copy, because Process leaves its result in the buffer it is given. in.channels must
// not be 0, since the frame count is found by dividing by it: 960 stereo samples are 480 frames.
std::vector<float> ProcessedInOneBuffer(const EffectState& params, const Sound& in) {
    std::vector<float> samples = in.samples;
    FilterState filter{};
    StreamSession session;
    const StreamFormat format =
        FloatStreamFormat(std::uint16_t(in.channels), std::uint32_t(in.sampleRate));
    session.Process(params, format, filter, samples.data(),
                    std::int32_t(samples.size() / std::size_t(in.channels)));
    return samples;
}

::testing::AssertionResult SameSamples(const std::vector<float>& expected,
                                       const std::vector<float>& actual) {
    // Must come first, as the loop below indexes both vectors by the expected size.
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure()
               << "got " << actual.size() << " samples, expected " << expected.size();
    // The increment runs only on a mismatch and yields 0 only for the first one, so first is set
    // once. Comparing bits tells 0.0 from -0.0 and accepts identical NaNs, where == would do
    // neither.
    std::size_t first = 0, differing = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (Bits(expected[i]) != Bits(actual[i]) && differing++ == 0) first = i;
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << differing << " samples differ; first at " << first << ": got " << Show(actual[first])
           << ", expected " << Show(expected[first]);
}

// A file that cannot be opened reads as an empty string, with no test failure raised here.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void RenderToolTest::SetUp() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vemra-render-test-XXXXXX").string();
    // mkdtemp replaces the X's in place. On failure the assertion returns before dir_ is set, and
    // TearDown, which still runs, then finds it empty and removes nothing.
    ASSERT_NE(nullptr, mkdtemp(pattern.data())) << std::strerror(errno);
    dir_ = pattern;
}

void RenderToolTest::TearDown() {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

void RenderToolTest::WriteFile(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // a tool is started on them.
    std::ofstream(Path(name), std::ios::binary) << bytes;
}

std::set<std::string> RenderToolTest::Files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        names.insert(entry.path().filename().string());
    return names;
}

ToolResult RenderToolTest::Run(const std::vector<std::string>& args, const char* runner) const {
    std::vector<std::string> argv{VEMRA_RENDER_PATH};
    // The runner takes the program's place, and the path of vemra-render becomes its first
    // argument.
    if (runner) argv.insert(argv.begin(), runner);
    argv.insert(argv.end(), args.begin(), args.end());
    return Spawn(dir_, argv);
}

ToolResult RenderToolTest::RunShell(const std::string& script) const {
    return Spawn(dir_,
                 {"sh", "-c", "cd " + ShellQuoted(dir_) + " && " + script, VEMRA_RENDER_PATH});
}

ToolResult RenderToolTest::RunOnTerminal(const std::vector<std::string>& args) const {
    // script takes the command as one string for a shell, so each word is quoted to arrive as a
    // single argument.
    std::string command = ShellQuoted(VEMRA_RENDER_PATH);
    for (const std::string& a : args) command += " " + ShellQuoted(a);
    // script copies the terminal to its stdout; the tool's stderr is that terminal.
    ToolResult r = Spawn(dir_, {"script", "-qec", command, "/dev/null"});
    // Everything the tool wrote to the terminal was caught as script's stdout; the swap puts it in
    // err, and out then holds script's own stderr.
    std::swap(r.out, r.err);
    return r;
}

void RenderToolTest::Sox(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"sox"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ToolResult r = Spawn(dir_, argv);
    // A fatal assertion returns from this method only; the calling test goes on unless it checks
    // for the failure.
    ASSERT_EQ(0, r.status) << "sox failed (is it installed? make setup installs it): " << r.err;
}

}  // namespace vemra::test
