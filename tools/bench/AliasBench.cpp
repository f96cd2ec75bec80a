// vemra-alias-bench: what each anti-aliasing setting costs per sample against off, with Google
// Benchmark. Off is the core as the plug-ins run it when off (a StreamSession, the fast pass) and
// the plain kernel that the processor's own off is; the settings run the same stereo music at
// the crunch and the fuzz drive of the alias tests. The "per_sample" counter is the time per sample of a
// channel (a copy of the music in each iteration included). ThroughLv2 runs the stereo plug-in
// of the build tree through lilv, as a host does, in blocks of 512 frames, at each setting.
//   vemra-alias-bench [Google Benchmark flags, e.g. --benchmark_filter=fuzz]
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "AliasProcessor.h"
#include "LilvHost.h"
#include "MusicSignal.h"
#include "PlainKernel.h"
#include "PluginPorts.h"
#include "StreamFormat.h"
#include "ToneSpectrum.h"

namespace {

using namespace vemra;
using namespace vemra::alias;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kFrames = 4800;

const EffectState& DriveOf(int drive) {
    static const EffectState crunch = Drive(12, 3), fuzz = Drive(20, 7);
    return drive == 0 ? crunch : fuzz;
}

const std::vector<float>& Music() {
    static const std::vector<float> music = test::MusicSignal(kFrames, 2, kRate, 1);
    return music;
}

void Count(benchmark::State& state) {
    state.counters["per_sample"] = benchmark::Counter(
        2 * kFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The core when off: the fast pass.
void CoreOff(benchmark::State& state) {
    const EffectState& p = DriveOf(int(state.range(0)));
    std::vector<float> samples = Music();
    FilterState filter{};
    StreamSession session;
    for (auto _ : state) {
        samples = Music();
        session.Process(p, FloatStreamFormat(2, kRate), filter, samples.data(),
                        std::int32_t(kFrames));
        benchmark::DoNotOptimize(samples.data());
    }
    Count(state);
}

// A setting of the processor; off there is the plain kernel.
void Setting(benchmark::State& state) {
    const EffectState& p = DriveOf(int(state.range(0)));
    AliasProcessor processor(kAliasSettings[state.range(1)].setting);
    const float f = FilterCoefficient(kPi, p.Frequency, kRate);
    std::vector<float> samples = Music();
    FilterState filter{};
    for (auto _ : state) {
        samples = Music();
        processor.Process(p, f, filter, samples.data(), kFrames, true);
        benchmark::DoNotOptimize(samples.data());
    }
    Count(state);
}

lv2::LilvHost& Host() {
    static lv2::LilvHost* host = [] {
        setenv("LV2_PATH", VEMRA_LV2_DIR, 1);
        return new lv2::LilvHost;
    }();
    return *host;
}

// The stereo plug-in at the drive (in its ports' decibels) and the setting's index.
void ThroughLv2(benchmark::State& state) {
    const bool fuzz = state.range(0) != 0;
    const LilvPlugin* found = Host().Find(lv2::kStereoUri);
    if (!found) {
        state.SkipWithError("the bundle is not in the build tree");
        return;
    }
    lv2::PluginInstance plugin(Host(), found, kRate);
    for (const char* gain : {"low_gain", "mid_gain", "high_gain"})
        plugin.SetControl(gain, fuzz ? 20 : 12);
    for (const char* dist : {"low_dist", "mid_dist", "high_dist"})
        plugin.SetControl(dist, fuzz ? 7 : 3);
    plugin.SetControl("anti_aliasing", float(state.range(1)));
    plugin.Activate();
    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < kFrames; ++i) in[c].push_back(Music()[2 * i + c]);
        out[c].assign(kFrames, 0.0f);
    }
    constexpr std::size_t kBlock = 512;
    for (auto _ : state) {
        for (std::size_t done = 0; done < kFrames; done += kBlock) {
            const float* inputs[2] = {in[0].data() + done, in[1].data() + done};
            float* outputs[2] = {out[0].data() + done, out[1].data() + done};
            plugin.ConnectAudio(inputs, outputs);
            plugin.Run(std::uint32_t(std::min(kBlock, kFrames - done)));
        }
        benchmark::DoNotOptimize(out[0].data());
    }
    Count(state);
}

void Drives(benchmark::internal::Benchmark* b) { b->ArgNames({"fuzz"})->Arg(0)->Arg(1); }
void Settings(benchmark::internal::Benchmark* b) {
    b->ArgNames({"fuzz", "setting"});
    for (int d = 0; d < 2; ++d)
        for (int s = 0; s < kAliasSettingCount; ++s) b->Args({d, s});
}

BENCHMARK(CoreOff)->Apply(Drives)->UseRealTime();
BENCHMARK(Setting)->Apply(Settings)->UseRealTime();
BENCHMARK(ThroughLv2)->Apply(Settings)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
