// The bundle as the tests host it: through lilv, from the build tree only, run block by block
// and compared with the core run over the whole signal in one buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "EffectState.h"
#include "LilvHost.h"
#include "RenderToolHarness.h"  // SameSamples, WAV fixtures, ReadFile

namespace vemra::test {

// One lilv world for the test program, over the build tree's bundle alone (LV2_PATH is set to
// it, for lv2apply too).
lv2::LilvHost& Host();

const char* PluginUri(int channels);

// The value of parameter port `port` that sets `parameter` (a failure where none does exactly).
float PortValueFor(std::uint32_t port, float parameter);

// The effect's parameters as the nine parameter ports of an instance.
void SetControls(lv2::PluginInstance& plugin, const EffectState& params);

struct Blocks {
    std::vector<std::uint32_t> sizes;  // taken in turn, repeated until the signal ends
    bool aliased = false;              // the output ports are the input buffers
};

// The plug-in of that channel count, instantiated at rate and activated, run over `input`
// (interleaved) in the given blocks. Returns the interleaved output.
std::vector<float> RunPlugin(int channels, double rate, const EffectState& params,
                             const std::vector<float>& input, const Blocks& blocks);

// Pink noise (white noise through a fixed filter, -3 dB an octave), interleaved, scaled to peak
// at -1 dBFS.
std::vector<float> PinkNoise(std::size_t frames, int channels, std::uint64_t seed);

// Settings the tests run: the defaults, whole exponents, and values beyond the ports' ranges.
struct Setting {
    const char* name;
    EffectState params;
};
std::vector<Setting> Settings();

}  // namespace vemra::test

namespace vemra::test {

struct ToolRun {
    int status = -1;  // exit status, or 128 + signal
    std::string err;
};

// A test's own scratch folder, removed after it, where it runs programs as a user would.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // Runs args[0] (a path, or a name from PATH) with no input; keeps its standard error.
    ToolRun Run(const std::vector<std::string>& args) const;

    std::string dir_;
};

void WriteBytes(const std::string& path, const std::string& bytes);

}  // namespace vemra::test
