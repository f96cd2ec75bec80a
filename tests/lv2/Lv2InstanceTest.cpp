// The plug-ins hosted through lilv as a host runs them: refused rates, the core's bits whatever
// the blocks and however the ports alias, a fresh filter on activate, and the host's own
// floating-point state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Lv2TestSupport.h"

namespace vemra::test {
namespace {

TEST(Lv2Instance, RefusesRatesTheEffectRefuses) {
    struct Rate { double rate; bool accepted; };
    const Rate rates[] = {{44000, false}, {48000.5, false}, {44000.5, false}, {0, false},
                          {-48000, false}, {std::nan(""), false},
                          {std::numeric_limits<double>::infinity(), false}, {4294967296.0, false},
                          {44001, true}, {48000, true}, {192000, true}};
    for (int channels : {1, 2}) {
        for (const Rate& r : rates) {
            SCOPED_TRACE(std::string(PluginUri(channels)) + " at " + std::to_string(r.rate));
            Host().messages.clear();
            lv2::PluginInstance plugin(Host(), Host().Find(PluginUri(channels)), r.rate);
            EXPECT_EQ(r.accepted, plugin.instance() != nullptr);
            // A refusal says why, through the host's log.
            if (r.accepted) {
                EXPECT_TRUE(Host().messages.empty());
            } else {
                ASSERT_EQ(1u, Host().messages.size());
                EXPECT_NE(std::string::npos, Host().messages[0].find("refused"))
                    << Host().messages[0];
            }
        }
    }
}

// Every setting, in mono and stereo, on music and on a silence tail, in host-sized blocks:
// the bits of the core over the whole signal in one buffer.
TEST(Lv2Instance, GivesTheCoresBits) {
    for (int channels : {1, 2}) {
        const std::vector<float> music = MusicSignal(24000, channels, 48000, 5);
        const std::vector<float> tail = BurstThenSilence(2000, 24000, channels, 6);
        for (const Setting& s : Settings()) {
            SCOPED_TRACE(std::string(s.name) + (channels == 1 ? ", mono" : ", stereo"));
            EXPECT_TRUE(SameSamples(ProcessedInOneBuffer(s.params, Sound{channels, 48000, music}),
                                    RunPlugin(channels, 48000, s.params, music, {{512}})));
            EXPECT_TRUE(SameSamples(ProcessedInOneBuffer(s.params, Sound{channels, 44100, tail}),
                                    RunPlugin(channels, 44100, s.params, tail, {{256}})));
        }
    }
}

// Block sizes 0, 1, 7 and 4096 (and one beyond the plug-in's own chunk), separate buffers or
// the host's in-place ones: the filter runs on across runs, so every way gives the same bits.
TEST(Lv2Instance, BlocksAndAliasingChangeNoBit) {
    const Blocks ways[] = {{{0, 1, 7, 4096}, false}, {{0, 1, 7, 4096}, true}, {{1}, false},
                           {{7}, true},              {{5000, 3}, false},      {{100000}, true}};
    const EffectState crunch = Settings()[3].params;
    for (int channels : {1, 2}) {
        const std::vector<float> music = MusicSignal(20000, channels, 48000, 9);
        const std::vector<float> once = RunPlugin(channels, 48000, crunch, music, {{100000}});
        EXPECT_TRUE(SameSamples(ProcessedInOneBuffer(crunch, Sound{channels, 48000, music}), once));
        for (const Blocks& way : ways) {
            SCOPED_TRACE(std::string(channels == 1 ? "mono" : "stereo") + ", first block " +
                         std::to_string(way.sizes[0]) + (way.aliased ? ", in place" : ""));
            EXPECT_TRUE(SameSamples(once, RunPlugin(channels, 48000, crunch, music, way)));
        }
    }
}

// activate starts a new stream: the filter memory of the last one is gone.
TEST(Lv2Instance, ActivateClearsTheFilter) {
    const EffectState crunch = Settings()[3].params;
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels == 1 ? "mono" : "stereo");
        const std::vector<float> first = MusicSignal(3000, channels, 48000, 1);
        const std::vector<float> second = MusicSignal(3000, channels, 48000, 2);
        lv2::PluginInstance plugin(Host(), Host().Find(PluginUri(channels)), 48000);
        ASSERT_NE(nullptr, plugin.instance());
        SetControls(plugin, crunch);
        const auto run = [&](const std::vector<float>& input) {
            std::vector<float> planar[2];
            const std::size_t frames = input.size() / channels;
            for (int c = 0; c < channels; ++c)
                for (std::size_t i = 0; i < frames; ++i) planar[c].push_back(input[i * channels + c]);
            float* buffers[2] = {planar[0].data(), planar[1].data()};
            plugin.ConnectAudio(buffers, buffers);
            plugin.Run(std::uint32_t(frames));
            std::vector<float> out(input.size());
            for (int c = 0; c < channels; ++c)
                for (std::size_t i = 0; i < frames; ++i) out[i * channels + c] = planar[c][i];
            return out;
        };
        plugin.Activate();
        run(first);
        const std::vector<float> carried = run(second);
        plugin.Activate();
        const std::vector<float> fresh = run(second);
        EXPECT_TRUE(SameSamples(ProcessedInOneBuffer(crunch, Sound{channels, 48000, second}), fresh));
        EXPECT_FALSE(SameSamples(fresh, carried)) << "the memory of the first signal was lost";
    }
}

// Hosts run their audio threads with flush-to-zero and denormals-are-zero, or round otherwise;
// the plug-in gives the bits it gives elsewhere where that matters (subnormal input samples that
// a large gain makes audible, and outputs so quiet that they are subnormal themselves). What the
// registers hold afterwards, and the states with exceptions unmasked, are the core's own tests'
// business: lilv and this test compute beside the plug-in here.
TEST(Lv2Instance, HostFloatingPointStatesChangeNoBit) {
    EffectState loud = DefaultEffectState();
    loud.HighGain = 1e30f;
    loud.MidGain = 1e28f;
    EffectState quiet = Settings()[3].params;
    quiet.OutGain = 2e-38f;  // a normal float; most outputs fall below the normal range
    for (int channels : {1, 2}) {
        std::vector<float> subnormal = MusicSignal(4000, channels, 48000, 12);
        for (float& x : subnormal) x *= 0x1p-130f;
        const std::vector<float> music = MusicSignal(4000, channels, 48000, 13);
        struct Case { const char* what; EffectState params; const std::vector<float>* input; };
        for (const Case& c : {Case{"subnormal input", loud, &subnormal},
                              Case{"subnormal output", quiet, &music}}) {
            const std::vector<float> expected =
                ProcessedInOneBuffer(c.params, Sound{channels, 48000, *c.input});
            for (const HostFloatingPoint& state : HostFloatingPointStates()) {
                if ((state.mxcsr & 0x1F80) != 0x1F80) continue;  // an exception unmasked
                SCOPED_TRACE(std::string(c.what) + (channels == 1 ? ", mono, " : ", stereo, ") +
                             state.name);
                struct Call { int channels; const Case* c; std::vector<float> got; } call{channels, &c, {}};
                CallInState(
                    state,
                    [](void* context) {
                        Call& call = *static_cast<Call*>(context);
                        call.got = RunPlugin(call.channels, 48000, call.c->params, *call.c->input,
                                             {{512}});
                    },
                    &call);
                EXPECT_TRUE(SameSamples(expected, call.got));
            }
        }
    }
}

}  // namespace
}  // namespace vemra::test
