/*
 * Hosts the built plug-in inside the test process and runs command-line tools in a scratch folder.
 * A parameter record is turned into port values in a fixed floating-point environment, set on a
 * fresh instance, and the interleaved signal is split into channels, run block by block and
 * interleaved again. Noise and settings for such runs are made here too. The tool side depends on
 * the hosting side: the fixture creates the shared host first, because that sets the environment
 * variable which started programs inherit.
 */
#include "Lv2TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "DecibelGain.h"
#include "StreamSession.h"
#include "FixedFloatingPoint.h"
#include "PluginPorts.h"
#include "PortValues.h"
#include "StreamFormat.h"

namespace vemra::test {

lv2::LilvHost& Host() {
    // Built on the first call and never deleted, so no destructor runs at exit. LV2_PATH is set
    // before the host is constructed, and the 1 replaces any value the user's environment already
    // has.
    static lv2::LilvHost* host = [] {
        setenv("LV2_PATH", VEMRA_LV2_DIR, 1);
        // lv2core's own description names the plug-in classes.
        return new lv2::LilvHost({"/usr/lib/lv2/core.lv2"});
    }();
    return *host;
}

const char* PluginUri(int channels) { return channels == 1 ? lv2::kMonoUri : lv2::kStereoUri; }

// In the fixed environment, whatever state the test runs the plug-in in: the search computes.
VEMRA_FIXED_FP_WORK lv2::PortValue FixedPortOfParameter(std::uint32_t port, float parameter) {
    return lv2::PortOfParameter(port, parameter);
}

float PortValueFor(std::uint32_t port, float parameter) {
    const lv2::PortValue value = InFixedFloatingPoint(FixedPortOfParameter, port, parameter);
    // EXPECT, not ASSERT: an inexact port value marks the test failed, but is still returned and
    // the run goes on.
    EXPECT_TRUE(value.exact) << lv2::kControlPortInfo[port].symbol << " cannot hold " << parameter;
    return value.value;
}

void SetControls(lv2::PluginInstance& plugin, const EffectState& params) {
    // One index serves the port table, the field table and the name table, so all three must keep
    // the same order.
    for (std::uint32_t i = 0; i < lv2::kParameterPorts; ++i)
        EXPECT_TRUE(plugin.SetControl(lv2::kControlPortInfo[i].symbol,
                                      PortValueFor(i, params.*kEffectParameterFields[i])))
            << kEffectParameterNames[i];
}

std::vector<float> RunPlugin(int channels, double rate, const EffectState& params,
                             const std::vector<float>& input, const Blocks& blocks) {
    lv2::PluginInstance plugin(Host(), Host().Find(PluginUri(channels)), rate);
    if (!plugin.instance()) {
        ADD_FAILURE() << PluginUri(channels) << " refused " << rate << " Hz";
        return {};
    }
    SetControls(plugin, params);
    plugin.Activate();

    // The host's planar buffers.
    const std::size_t frames = input.size() / std::size_t(channels);
    // Filled completely before the loop takes pointers into them; growing a vector later would
    // leave those pointers dangling. Stereo input L0 R0 L1 R1 becomes L0 L1 and R0 R1.
    std::vector<std::vector<float>> in(channels), out(channels);
    for (int c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < frames; ++i) in[c].push_back(input[i * channels + c]);
        out[c].assign(frames, 0.0f);
    }
    std::size_t done = 0;
    for (std::size_t b = 0; done < frames; ++b) {
        // Sizes 64 and 100 over 200 frames give blocks of 64, 100 and 36. The list needs at least
        // one entry, for the modulo, and at least one above zero, or the loop never ends.
        const std::uint32_t n = std::uint32_t(
            std::min<std::size_t>(blocks.sizes[b % blocks.sizes.size()], frames - done));
        // Room for two channels at most.
        const float* inputs[2];
        float* outputs[2];
        for (int c = 0; c < channels; ++c) {
            inputs[c] = in[c].data() + done;
            outputs[c] = (blocks.aliased ? in[c] : out[c]).data() + done;
        }
        // The pointers move on with each block, so the ports are connected again before every run.
        plugin.ConnectAudio(inputs, outputs);
        plugin.Run(n);
        done += n;
    }
    std::vector<float> result(input.size());
    for (int c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < frames; ++i)
            result[i * channels + c] = (blocks.aliased ? in[c] : out[c])[i];
    return result;
}

std::vector<float> PinkNoise(std::size_t frames, int channels, std::uint64_t seed) {
    SignalRandom random(seed);
    std::vector<double> noise(frames * std::size_t(channels));
    for (int c = 0; c < channels; ++c) {
        // Paul Kellet's filter: six one-pole sections and a direct part.
        double b[7] = {};
        for (std::size_t i = 0; i < frames; ++i) {
            // The shifted value is scaled to steps of 2^-52 and moved down by one: 0 gives -1.0
            // and 2^52 gives 0.0.
            const double w = double(random.Next() >> 11) * 0x1p-52 - 1.0;
            b[0] = 0.99886 * b[0] + w * 0.0555179;
            b[1] = 0.99332 * b[1] + w * 0.0750759;
            b[2] = 0.96900 * b[2] + w * 0.1538520;
            b[3] = 0.86650 * b[3] + w * 0.3104856;
            b[4] = 0.55000 * b[4] + w * 0.5329522;
            b[5] = -0.7616 * b[5] - w * 0.0168980;
            noise[i * std::size_t(channels) + std::size_t(c)] =
                b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
            // Set after the sum, so each sample adds the white value of the one before it.
            b[6] = w * 0.115926;
        }
    }
    double peak = 0;
    for (double x : noise) peak = std::max(peak, std::fabs(x));
    // About 0.891 over the peak. The peak is taken across all channels, so their relative levels
    // stay as they were.
    const double scale = std::pow(10.0, -1.0 / 20) / peak;
    std::vector<float> out;
    for (double x : noise) out.push_back(float(x * scale));
    return out;
}

std::vector<Setting> Settings() {
    const auto exponents = [](float k) {
        EffectState s = DefaultEffectState();
        s.LowDist = s.MidDist = s.HighDist = k;
        return s;
    };
    // Low and mid keep the exponent 7; only the high band is raised to 30 below.
    EffectState crunch = exponents(7);
    crunch.Frequency = 800;
    crunch.QWidth = 0.5f;
    crunch.MidGain = 4;
    crunch.HighDist = 30;
    crunch.OutGain = 0.5f;
    // Beyond every range: the ports pass such values on as given, as the DLL uses them (a gain
    // through its decibels: +40 dB, silence, -110 dB, +30 dB).
    EffectState beyond = DefaultEffectState();
    beyond.Frequency = 9000;
    beyond.QWidth = 0;
    beyond.LowGain = 100;
    beyond.MidGain = 0;
    beyond.HighGain = float(DecibelGain(-110));
    beyond.LowDist = 0.5f;
    beyond.MidDist = 45;
    beyond.HighDist = 2.5f;
    beyond.OutGain = float(DecibelGain(30));
    return {{"defaults", DefaultEffectState()},
            {"exponents 2", exponents(2)},
            {"exponents 30", exponents(30)},
            {"crunch", crunch},
            {"beyond the ranges", beyond}};
}

}  // namespace vemra::test

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace vemra::test {

void ScratchTest::SetUp() {
    Host();  // LV2_PATH for the programs too
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vemra-lv2-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place. On failure the assertion returns before
    // dir_ is set, which is why TearDown checks for an empty name.
    ASSERT_NE(nullptr, mkdtemp(pattern.data())) << std::strerror(errno);
    dir_ = pattern;
}

void ScratchTest::TearDown() {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

ToolRun ScratchTest::Run(const std::vector<std::string>& args) const {
    const std::string errPath = dir_ + "/.stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<char*> argv;
    // The pointers borrow the strings of args, which must outlive the spawn; the null entry ends
    // the list.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ToolRun result;
    pid_t pid;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The error comes back as the return value. No child exists to wait for, and the result keeps
    // its status of -1, which no finished program yields.
    if (started != 0) {
        ADD_FAILURE() << "cannot start " << args[0] << " (make setup installs it)";
        return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit with 1 gives 1; a death by signal 11 gives 139.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.err = ReadFile(errPath);
    std::filesystem::remove(errPath);
    return result;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // a program started next reads them.
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace vemra::test
