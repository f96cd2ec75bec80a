#include "Lv2TestSupport.h"

#include <cstdlib>

#include "DistortionKernel.h"
#include "PluginPorts.h"
#include "StreamFormat.h"

namespace vemra::test {

lv2::LilvHost& Host() {
    static lv2::LilvHost* host = [] {
        setenv("LV2_PATH", VEMRA_LV2_DIR, 1);
        // lv2core's own description names the plug-in classes.
        return new lv2::LilvHost({"/usr/lib/lv2/core.lv2"});
    }();
    return *host;
}

const char* PluginUri(int channels) { return channels == 1 ? lv2::kMonoUri : lv2::kStereoUri; }

void SetControls(lv2::PluginInstance& plugin, const EffectState& params) {
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(plugin.SetControl(kEffectParameterNames[i], RecordValues(params)[i]))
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
    std::vector<std::vector<float>> in(channels), out(channels);
    for (int c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < frames; ++i) in[c].push_back(input[i * channels + c]);
        out[c].assign(frames, 0.0f);
    }
    std::size_t done = 0;
    for (std::size_t b = 0; done < frames; ++b) {
        const std::uint32_t n =
            std::uint32_t(std::min<std::size_t>(blocks.sizes[b % blocks.sizes.size()], frames - done));
        const float* inputs[2];
        float* outputs[2];
        for (int c = 0; c < channels; ++c) {
            inputs[c] = in[c].data() + done;
            outputs[c] = (blocks.aliased ? in[c] : out[c]).data() + done;
        }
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

std::vector<Setting> Settings() {
    const auto exponents = [](float k) {
        EffectState s = DefaultEffectState();
        s.LowDist = s.MidDist = s.HighDist = k;
        return s;
    };
    EffectState crunch = exponents(7);
    crunch.Frequency = 800;
    crunch.QWidth = 0.5f;
    crunch.MidGain = 4;
    crunch.HighDist = 30;
    crunch.OutGain = 0.5f;
    // Beyond every range: the ports pass such values on as given, as the DLL uses them.
    EffectState beyond = DefaultEffectState();
    beyond.Frequency = 9000;
    beyond.QWidth = 0;
    beyond.LowGain = 100;
    beyond.MidGain = -2;
    beyond.HighGain = 1e-7f;
    beyond.LowDist = 0.5f;
    beyond.MidDist = 45;
    beyond.HighDist = 2.5f;
    beyond.OutGain = -1;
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
    std::string pattern = (std::filesystem::temp_directory_path() / "vemra-lv2-test-XXXXXX").string();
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
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ToolRun result;
    pid_t pid;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        ADD_FAILURE() << "cannot start " << args[0] << " (make setup installs it)";
        return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.err = ReadFile(errPath);
    std::filesystem::remove(errPath);
    return result;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace vemra::test
