// The plug-ins hosted through lilv as a host runs them: refused rates, the core's bits whatever
// the blocks and however the ports alias, a fresh filter on activate, and the host's own
// floating-point state.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <lv2/core/lv2.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ControlMapping.h"
#include "DecibelGain.h"
#include "FilterStability.h"
#include "HostFloatingPoint.h"
#include "Lv2TestSupport.h"
#include "PlainKernel.h"
#include "PluginPorts.h"
#include "StreamSession.h"

namespace vemra::test {
namespace {

// Every whole rate a host may run, from 1 Hz to the stream header's 32-bit count; a rate that
// is no whole count is refused, with the reason in the host's log.
TEST(Lv2Instance, TakesEveryWholeRate) {
    struct Rate {
        double rate;
        bool accepted;
    };
    const Rate rates[] = {{48000.5, false},
                          {44000.5, false},
                          {0, false},
                          {0.5, false},
                          {-48000, false},
                          {std::nan(""), false},
                          {std::numeric_limits<double>::infinity(), false},
                          {4294967296.0, false},
                          {1, true},
                          {8000, true},
                          {22050, true},
                          {32000, true},
                          {44000, true},
                          {44001, true},
                          {48000, true},
                          {192000, true},
                          {768000, true},
                          {4294967295.0, true}};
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

// Where the filter would be unstable (QWidth 2 above about 4350 Hz at 32 kHz, 1090 Hz at 8 kHz;
// a resonant one near half the rate; a frequency beyond the rate) the plug-in holds its coefficient at the stable limit: a burst
// dies away in silence, as the core with the stable coefficient gives it, where the filter as
// defined grows until its memory overflows.
TEST(Lv2Instance, LowRatesHoldTheFilterStable) {
    struct Case {
        std::uint32_t rate;
        float frequency, qWidth;
    };
    const Case cases[] = {{8000, 5900, 2},    {8000, 1500, 2},   {16000, 3000, 2}, {32000, 5900, 2},
                          {8000, 4000, 0.1f}, {22050, 11025, 1}, {8000, 12000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frequency) + " Hz, QWidth " + std::to_string(c.qWidth) +
                     " at " + std::to_string(c.rate) + " Hz");
        EffectState params = DefaultEffectState();
        params.Frequency = c.frequency;
        params.QWidth = c.qWidth;
        const std::vector<float> burst = BurstThenSilence(200, 2 * c.rate, 2, 4);
        const std::vector<float> out = RunPlugin(2, c.rate, params, burst, {{512}});
        std::vector<float> stable = burst;
        FilterState filter{};
        StreamSession session(InstructionSet::Auto, CoefficientRule::Stable);
        session.Process(params, FloatStreamFormat(2, c.rate), filter, stable.data(),
                        std::int32_t(burst.size() / 2));
        EXPECT_TRUE(SameSamples(stable, out));
        double tail = 0;
        for (std::size_t i = out.size() - c.rate / 5; i < out.size(); ++i)
            tail = std::max(tail, double(std::fabs(out[i])));
        EXPECT_LT(tail, 1e-6) << "the last 100 ms still ring";
        std::vector<float> defined = burst;
        filter = {};
        StreamSession asDefined;
        asDefined.Process(params, FloatStreamFormat(2, c.rate), filter, defined.data(),
                          std::int32_t(burst.size() / 2));
        EXPECT_FALSE(SameSamples(defined, out)) << "the filter as defined was stable here";
    }
}

// Wherever the DLL takes the rate, every setting of the editor's sliders runs the coefficient
// as defined: the limit changes no bit there.
TEST(Lv2Instance, TheLimitChangesNothingWhereTheDllRuns) {
    for (const std::uint32_t rate : {44001u, 44100u, 48000u, 96000u}) {
        for (int q = 1; q <= 20; ++q) {
            const float qWidth = ReadSlider(SliderRule::QWidth, q).Value;
            for (int frequency = 100; frequency <= 5900; ++frequency) {
                const float f = FilterCoefficient(kPi, float(frequency), rate);
                ASSERT_PRED_FORMAT2(SameBits, f, StableCoefficient(f, qWidth))
                    << frequency << " Hz, QWidth " << qWidth << " at " << rate;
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
    const Blocks ways[] = {
        {{0, 1, 7, 4096}, false}, {{0, 1, 7, 4096}, true}, {{1}, false}, {{7}, true},
        {{5000, 3}, false},       {{100000}, true}};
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

// Ports that share memory, as a host may connect them: every offset of every pair of ports
// (exact, partial, either direction, across channels, the inputs on each other) and random
// placements of all four, in one block longer than the plug-in's own chunk. Each gives what
// separate buffers give, bit for bit, and nothing outside the outputs is written. Outputs on
// each other cannot both hold their samples: there only the memory around them is checked. A
// host that states its largest block (as the test host does) gets this for every placement; one
// that states none, for all but one kind, which no order of moves can untangle without a buffer
// of the block's length: each output overlapping the other channel's input, one of them
// beginning inside an input, in a block longer than 1024 frames.
TEST(Lv2Instance, EveryOverlapOfThePortsGivesSeparateBuffersBits) {
    constexpr std::uint32_t n = 1100;
    constexpr std::ptrdiff_t N = n;
    const EffectState crunch = Settings()[3].params;
    const std::vector<float> noise = MusicSignal(6 * n, 1, 48000, 31);
    for (const int channels : {1, 2}) {
        const int ports = 2 * channels;  // in[0], (in[1]), out[0], (out[1])
        for (const bool bounded : {true, false}) {
            SCOPED_TRACE(std::string(channels == 1 ? "mono" : "stereo") +
                         (bounded ? ", the host's largest block stated" : ", no largest block"));
            lv2::PluginInstance plugin(Host(), Host().Find(PluginUri(channels)), 48000, bounded);
            ASSERT_NE(nullptr, plugin.instance());
            SetControls(plugin, crunch);
            // Where each port begins in an arena of 6n floats.
            const auto check = [&](const std::ptrdiff_t(&at)[4]) {
                const auto overlap = [&](int a, int b) {
                    return at[a] < at[b] + N && at[b] < at[a] + N;
                };
                std::vector<float> arena = noise;
                std::vector<float> interleaved(std::size_t(channels) * n);
                for (int c = 0; c < channels; ++c)
                    for (std::uint32_t i = 0; i < n; ++i)
                        interleaved[i * channels + c] = arena[std::size_t(at[c] + i)];
                const std::vector<float> out =
                    ProcessedInOneBuffer(crunch, Sound{channels, 48000, interleaved});
                std::vector<float> expected = arena;
                std::vector<bool> compared(arena.size(), true);
                const bool outputsShare = channels == 2 && overlap(2, 3);
                for (int c = 0; c < channels; ++c)
                    for (std::uint32_t i = 0; i < n; ++i) {
                        expected[std::size_t(at[channels + c] + i)] = out[i * channels + c];
                        if (outputsShare) compared[std::size_t(at[channels + c] + i)] = false;
                    }
                const float* inputs[2] = {&arena[std::size_t(at[0])],
                                          &arena[std::size_t(at[channels == 2])]};
                float* outputs[2] = {&arena[std::size_t(at[channels])],
                                     &arena[std::size_t(at[ports - 1])]};
                plugin.Activate();
                plugin.ConnectAudio(inputs, outputs);
                plugin.Run(n);
                for (std::size_t i = 0; i < arena.size(); ++i)
                    if (compared[i] && std::memcmp(&arena[i], &expected[i], 4) != 0)
                        return ::testing::AssertionFailure()
                               << "ports at " << at[0] << ", " << at[1] << ", " << at[2] << ", "
                               << at[3] << ": float " << i << " is " << arena[i] << ", expected "
                               << expected[i];
                return ::testing::AssertionSuccess();
            };
            for (int a = 0; a < ports; ++a)
                for (int b = a + 1; b < ports; ++b)
                    for (std::ptrdiff_t offset = -N; offset <= N; ++offset) {
                        // The pair around 2n, the other ports apart from it and each other.
                        std::ptrdiff_t at[4], spare = 4 * N;
                        for (int p = 0; p < ports; ++p)
                            at[p] = p == a ? 2 * N : p == b ? 2 * N + offset : (spare += N) - N;
                        if (channels == 1) at[2] = at[3] = at[1];
                        ASSERT_TRUE(check(at));
                    }
            if (channels == 1) continue;
            SignalRandom random(41);
            int skipped = 0;
            for (int round = 0; round < 2000; ++round) {
                std::ptrdiff_t at[4];
                for (std::ptrdiff_t& p : at)
                    p = std::ptrdiff_t(random.Next() % std::uint64_t(5 * N));
                const auto overlap = [&](int x, int y) {
                    return at[x] < at[y] + N && at[y] < at[x] + N;
                };
                const auto inside = [&](int o, int i) {
                    return at[i] < at[o] && at[o] < at[i] + N;
                };
                const bool untangled =
                    bounded || overlap(2, 3) || !overlap(2, 1) || !overlap(3, 0) ||
                    !(inside(2, 0) || inside(2, 1) || inside(3, 0) || inside(3, 1));
                if (!untangled) {
                    ++skipped;
                    continue;
                }
                ASSERT_TRUE(check(at));
            }
            EXPECT_LT(skipped, 1000);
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
                for (std::size_t i = 0; i < frames; ++i)
                    planar[c].push_back(input[i * channels + c]);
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
        EXPECT_TRUE(
            SameSamples(ProcessedInOneBuffer(crunch, Sound{channels, 48000, second}), fresh));
        EXPECT_FALSE(SameSamples(fresh, carried)) << "the memory of the first signal was lost";
    }
}

// Hosts run their audio threads with flush-to-zero and denormals-are-zero, or round otherwise;
// the plug-in gives the bits it gives elsewhere where that matters (subnormal input samples that
// a large gain makes audible, and outputs so quiet that they are subnormal themselves). What the
// registers hold afterwards, and the states with exceptions unmasked, are the next test's
// business: lilv and this test compute beside the plug-in here.
TEST(Lv2Instance, HostFloatingPointStatesChangeNoBit) {
    EffectState loud = DefaultEffectState();
    loud.HighGain = float(DecibelGain(600));  // 1e30
    loud.MidGain = float(DecibelGain(560));
    EffectState quiet = Settings()[3].params;
    quiet.OutGain = float(
        DecibelGain(-754));  // 2e-38, a normal float; most outputs fall below the normal range
    for (int channels : {1, 2}) {
        std::vector<float> subnormal = MusicSignal(4000, channels, 48000, 12);
        for (float& x : subnormal) x *= 0x1p-130f;
        const std::vector<float> music = MusicSignal(4000, channels, 48000, 13);
        struct Case {
            const char* what;
            EffectState params;
            const std::vector<float>* input;
        };
        for (const Case& c :
             {Case{"subnormal input", loud, &subnormal}, Case{"subnormal output", quiet, &music}}) {
            const std::vector<float> expected =
                ProcessedInOneBuffer(c.params, Sound{channels, 48000, *c.input});
            for (const HostFloatingPoint& state : HostFloatingPointStates()) {
                if ((state.mxcsr & 0x1F80) != 0x1F80) continue;  // an exception unmasked
                SCOPED_TRACE(std::string(c.what) + (channels == 1 ? ", mono, " : ", stereo, ") +
                             state.name);
                struct Call {
                    int channels;
                    const Case* c;
                    std::vector<float> got;
                } call{channels, &c, {}};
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

// A host that traps every floating-point exception (to catch its own faults) and hands the
// plug-in odd rates: no entry it calls may raise one, and the plug-ins it accepts give the
// core's bits and leave the host's control and status words as they were. Each plug-in and rate
// runs in a child process, calling the shared object's entries directly (lilv computes beside
// them), so that a trap fails the test and names the entry it came from.
TEST(Lv2Instance, NoEntryTrapsWithEveryExceptionUnmasked) {
    void* library = dlopen(VEMRA_LV2_BUNDLE "/vemrakalidor.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    const auto descriptorAt = reinterpret_cast<const LV2_Descriptor* (*)(std::uint32_t)>(
        dlsym(library, "lv2_descriptor"));
    ASSERT_NE(nullptr, descriptorAt);
    // Every exception unmasked, the denormal one included, on SSE and on the x87.
    const HostFloatingPoint trapping{"every exception unmasked", 0x0000, 0x0340, 0};
    // Where the child was when it stopped, readable by the parent after a trap.
    auto* where = static_cast<char*>(
        mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(MAP_FAILED, static_cast<void*>(where));

    const double inf = std::numeric_limits<double>::infinity();
    const double rates[] = {std::nan(""), 44100.5,      48000.25, 48000, 44100,  192000, 44000,
                            32000,        8000,         0,        -0.0,  -48000, inf,    -inf,
                            1e300,        4294967296.0, 5e-324};
    for (const std::uint32_t index : {0u, 1u}) {
        const LV2_Descriptor* descriptor = descriptorAt(index);
        ASSERT_NE(nullptr, descriptor);
        const int channels = std::strcmp(descriptor->URI, lv2::kMonoUri) == 0 ? 1 : 2;
        for (const double rate : rates) {
            SCOPED_TRACE(std::string(descriptor->URI) + " at " + std::to_string(rate) + " Hz");
            // Everything the child needs, made before it starts: its calls compute nothing.
            struct Child {
                const LV2_Descriptor* descriptor;
                double rate;
                int channels;
                char* where;
                float controls[lv2::kControlPorts];
                std::vector<float> in[2], out[2], expected[2];
                bool accepted = false, sameBits = true;
            } child{descriptor, rate, channels, where, {}, {}, {}, {}};
            const EffectState crunch = Settings()[3].params;
            for (std::uint32_t i = 0; i < lv2::kParameterPorts; ++i)
                child.controls[i] = PortValueFor(i, crunch.*kEffectParameterFields[i]);
            child.controls[lv2::kEnabledPort] = 1;
            const std::vector<float> music = MusicSignal(64, channels, 48000, 21);
            const bool whole = rate >= 1 && rate < 4294967296.0 && rate == std::floor(rate);
            const std::vector<float> core =
                whole ? ProcessedInOneBuffer(crunch, Sound{channels, int(rate), music})
                      : std::vector<float>(music.size());
            for (int c = 0; c < channels; ++c) {
                for (std::size_t i = 0; i < 64; ++i) {
                    child.in[c].push_back(music[i * channels + c]);
                    child.expected[c].push_back(core[i * channels + c]);
                }
                child.out[c].assign(64, 0.0f);
            }
            std::strcpy(where, "before instantiate");
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                const FloatingPointReading reading = CallInState(
                    trapping,
                    [](void* context) {
                        Child& c = *static_cast<Child*>(context);
                        std::strcpy(c.where, "instantiate");
                        LV2_Handle h =
                            c.descriptor->instantiate(c.descriptor, c.rate, "", Host().features());
                        if (h) {
                            c.accepted = true;
                            std::strcpy(c.where, "connect_port");
                            for (std::uint32_t i = 0; i < lv2::kControlPorts; ++i)
                                c.descriptor->connect_port(h, i, &c.controls[i]);
                            for (int ch = 0; ch < c.channels; ++ch) {
                                c.descriptor->connect_port(h, lv2::AudioInPort(ch),
                                                           c.in[ch].data());
                                c.descriptor->connect_port(h, lv2::AudioOutPort(c.channels, ch),
                                                           c.out[ch].data());
                            }
                            for (int pass = 0; pass < 2; ++pass) {
                                std::strcpy(c.where, "activate");
                                c.descriptor->activate(h);
                                std::strcpy(c.where, "run");
                                c.descriptor->run(h, 64);
                                c.descriptor->run(h, 0);
                                for (int ch = 0; ch < c.channels; ++ch)
                                    c.sameBits = c.sameBits && std::memcmp(c.out[ch].data(),
                                                                           c.expected[ch].data(),
                                                                           64 * sizeof(float)) == 0;
                                std::strcpy(c.where, "deactivate");
                                c.descriptor->deactivate(h);
                            }
                            std::strcpy(c.where, "extension_data");
                            c.descriptor->extension_data("urn:vemrakalidor:test:no-such-extension");
                            std::strcpy(c.where, "cleanup");
                            c.descriptor->cleanup(h);
                        }
                        std::strcpy(c.where, "done");
                    },
                    &child);
                const std::string changed = ChangedState(trapping, reading);
                _exit(!changed.empty() ? 3 : !child.sameBits ? 2 : child.accepted ? 1 : 0);
            }
            int status = 0;
            ASSERT_EQ(pid, waitpid(pid, &status, 0));
            if (WIFSIGNALED(status)) {
                ADD_FAILURE() << (WTERMSIG(status) == SIGFPE ? "a floating-point trap"
                                                             : strsignal(WTERMSIG(status)))
                              << " in " << where;
                continue;
            }
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_NE(3, WEXITSTATUS(status)) << "the host's control or status words changed";
            EXPECT_NE(2, WEXITSTATUS(status)) << "not the core's bits";
        }
    }
    munmap(where, 4096);
    dlclose(library);
}

}  // namespace
}  // namespace vemra::test
