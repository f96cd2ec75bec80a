// Running vemra-render as a user does, in a scratch directory, with fixtures written byte by
// byte and the expected samples computed by the kernel in one buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "EffectState.h"

namespace vemra::test {

struct ToolResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

struct Sound {
    int channels = 0;
    int sampleRate = 0;
    std::vector<float> samples;  // interleaved
};

// A WAV file's bytes: RIFF, an 18-byte fmt chunk and data, as a test writes them.
std::string WavBytes(std::uint16_t formatTag, int channels, int sampleRate, int bitsPerSample,
                     const std::string& data);
std::string FloatData(const std::vector<float>& samples);  // little-endian bits
std::string IntData(const std::vector<std::int32_t>& samples, int bitsPerSample);

// Reads a float WAV as vemra-render writes it, walking its chunks by hand, and checks its
// header: format tag 3, 32 bits, a consistent block size and byte rate.
Sound ReadFloatWav(const std::string& path);

// Reads any sound file through libsndfile as floats, the way the tool reads its input.
Sound ReadWithLibsndfile(const std::string& path);

// The effect run over the whole sound in one buffer, from a fresh filter memory.
std::vector<float> ProcessedInOneBuffer(const EffectState& params, const Sound& in);

// Same length and the same bits everywhere; reports the first difference and how many.
::testing::AssertionResult SameSamples(const std::vector<float>& expected,
                                       const std::vector<float>& actual);

std::string ReadFile(const std::string& path);

class RenderToolTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    void WriteFile(const std::string& name, const std::string& bytes) const;
    std::set<std::string> Files() const;  // the names in the scratch directory

    // Runs vemra-render, or through `runner` (such as WithoutTmpfile.h's); arguments naming
    // files in the scratch directory go through Path().
    ToolResult Run(const std::vector<std::string>& args, const char* runner = nullptr) const;
    // Runs a shell script in the scratch directory, with "$0" the path of vemra-render.
    ToolResult RunShell(const std::string& script) const;
    // Runs vemra-render on a pseudo-terminal (util-linux script), so that stderr is a tty.
    ToolResult RunOnTerminal(const std::vector<std::string>& args) const;
    // Makes a fixture with sox; fails the test when sox fails.
    void Sox(const std::vector<std::string>& args) const;

    std::string dir_;
};

}  // namespace vemra::test
