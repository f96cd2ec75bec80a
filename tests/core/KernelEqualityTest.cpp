// The fast pass against the plain kernel, bit for bit: every output sample and the filter memory
// after every run, on every instruction set of the pass that this CPU has, over music-like
// signals, silence tails, edge values of each band and random parameters. The plain kernel
// itself is held to the tests' own oracle (ReferenceKernel.h) on every input here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "StreamSession.h"
#include "CoreTestSupport.h"
#include "HostFloatingPoint.h"
#include "MusicSignal.h"
#include "ReferenceKernel.h"

namespace vemra {
namespace {

using test::Bits;
using test::FromBits;
using test::Show;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

struct FastPass {
    const char* name;
    InstructionSet kernel;
};
// "best" is AVX-512 where this CPU has it, so AVX2 is asked for on its own as well.
const FastPass kFastPasses[] = {{"best", InstructionSet::Auto},
                                {"avx2", InstructionSet::Avx2},
                                {"baseline", InstructionSet::Baseline}};

// `input` through the plain kernel in buffers of `frames` frames (the last one shorter), with
// the same through the oracle checked bit for bit on the way.
struct PlainRun {
    std::vector<float> output;
    FilterState filter;
};
PlainRun RunPlain(const EffectState& params, const StreamFormat& format, FilterState start,
                  const std::vector<float>& input, std::int32_t frames) {
    const std::size_t channels = format.nChannels == 1 ? 1 : 2;
    PlainRun run{input, start};
    PlainRun oracle{input, start};
    StreamSession session(InstructionSet::Plain);
    const std::size_t total = input.size() / channels;
    for (std::size_t at = 0; at < total; at += std::size_t(frames)) {
        const std::int32_t n = std::int32_t(std::min<std::size_t>(std::size_t(frames), total - at));
        session.Process(params, format, run.filter, run.output.data() + at * channels, n);
        reference::ProcessBuffer(params, format, kPi, oracle.filter,
                                 oracle.output.data() + at * channels, n);
    }
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (Bits(run.output[i]) != Bits(oracle.output[i])) {
            ADD_FAILURE() << "plain kernel, sample " << i << " (input " << Show(input[i])
                          << "): got " << Show(run.output[i]) << ", the oracle "
                          << Show(oracle.output[i]);
            break;
        }
    }
    for (int c = 0; c < 2; ++c) {
        EXPECT_BITS(oracle.filter.LowMemory[c], run.filter.LowMemory[c]) << "plain kernel";
        EXPECT_BITS(oracle.filter.BandMemory[c], run.filter.BandMemory[c]) << "plain kernel";
    }
    return run;
}

// One buffer through the fast pass, as CallInState calls it.
struct FastBuffer {
    const EffectState* params;
    const StreamFormat* format;
    FilterState* filter;
    StreamSession* session;
    float* samples;
    std::int32_t frames;
    int result;
};
void RunFastBuffer(void* job) {
    FastBuffer& b = *static_cast<FastBuffer*>(job);
    b.result = b.session->Process(*b.params, *b.format, *b.filter, b.samples, b.frames);
}

// Runs `input` through the fast pass in the same buffers as `want` was made in, with the thread
// in `host` if one is given, and checks every sample, the memories and, in a host's state, that
// every buffer left it exactly as it was. Returns the session, with its fallbacks and retries.
StreamSession ExpectSame(const PlainRun& want, const EffectState& params,
                         const StreamFormat& format, FilterState start,
                         const std::vector<float>& input, std::int32_t frames,
                         InstructionSet kernel, const test::HostFloatingPoint* host = nullptr) {
    const std::size_t channels = format.nChannels == 1 ? 1 : 2;
    std::vector<float> got = input;
    FilterState fast = start;
    StreamSession session(kernel);  // across the buffers, as the effect object keeps it
    const std::size_t total = input.size() / channels;
    for (std::size_t at = 0; at < total; at += std::size_t(frames)) {
        const std::int32_t n = std::int32_t(std::min<std::size_t>(std::size_t(frames), total - at));
        FastBuffer buffer{&params, &format, &fast, &session, got.data() + at * channels, n, 0};

        if (host) {
            const std::string changed =
                test::ChangedState(*host, test::CallInState(*host, RunFastBuffer, &buffer));
            if (!changed.empty()) {
                ADD_FAILURE() << "the buffer at frame " << at << " left " << changed;
                break;
            }
        } else {
            RunFastBuffer(&buffer);
        }
        EXPECT_EQ(1, buffer.result);
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (Bits(got[i]) != Bits(want.output[i])) {
            ADD_FAILURE() << "sample " << i << " (input " << Show(input[i]) << "): got "
                          << Show(got[i]) << ", expected " << Show(want.output[i]);
            break;
        }
    }
    for (int c = 0; c < 2; ++c) {
        EXPECT_BITS(want.filter.LowMemory[c], fast.LowMemory[c]);
        EXPECT_BITS(want.filter.BandMemory[c], fast.BandMemory[c]);
    }
    return session;
}

// Runs `input` through the plain kernel once and through every fast pass in buffers of
// `frames` frames (the last one shorter) and checks every sample and the memories. Returns the
// fast passes' sessions, with their fallbacks and retries.
std::vector<StreamSession> ExpectEveryPassAsPlain(const EffectState& params,
                                                  const StreamFormat& format, FilterState start,
                                                  const std::vector<float>& input,
                                                  std::int32_t frames) {
    const PlainRun want = RunPlain(params, format, start, input, frames);
    std::vector<StreamSession> sessions;
    for (const FastPass& pass : kFastPasses) {
        SCOPED_TRACE(pass.name);
        sessions.push_back(ExpectSame(want, params, format, start, input, frames, pass.kernel));
    }
    return sessions;
}

EffectState WithExponents(float low, float mid, float high) {
    EffectState p = DefaultEffectState();
    p.LowDist = low;
    p.MidDist = mid;
    p.HighDist = high;
    return p;
}

TEST(KernelEquality, MusicAcrossSettings) {
    EffectState heavy = WithExponents(2, 7, 30);
    heavy.LowGain = 8;
    heavy.MidGain = 12;
    heavy.HighGain = 20;
    heavy.OutGain = 0.3f;
    EffectState bright = WithExponents(2.5f, 0.5f, 7.25f);
    bright.Frequency = 1500;
    bright.QWidth = 0.7f;
    struct Case {
        const char* what;
        EffectState params;
        std::uint16_t channels;
        std::int32_t frames;
    };
    const Case cases[] = {
        {"defaults, mono, 64", DefaultEffectState(), 1, 64},
        {"defaults, stereo, 4096", DefaultEffectState(), 2, 4096},
        {"exponents 2, stereo, 512", WithExponents(2, 2, 2), 2, 512},
        {"exponents 7, mono, 512", WithExponents(7, 7, 7), 1, 512},
        {"exponents 30, stereo, 64", WithExponents(30, 30, 30), 2, 64},
        {"mixed whole exponents, mono, 4096", WithExponents(3, 12, 25), 1, 4096},
        {"exponent 2.5, stereo, 512", WithExponents(2.5f, 2.5f, 2.5f), 2, 512},
        {"exponent 2.5, mono, 61", WithExponents(2.5f, 2.5f, 2.5f), 1, 61},
        {"mixed fractional exponents, stereo, 333", bright, 2, 333},
        {"identity and powers mixed, stereo, 512", WithExponents(1, 2.5f, 30), 2, 512},
        {"heavy gain, stereo, 512", heavy, 2, 512},
    };
    std::uint64_t seed = 1;
    for (const Case& c : cases) {
        const std::vector<float> input = test::MusicSignal(24000, c.channels, 48000, seed++);
        SCOPED_TRACE(c.what);
        ExpectEveryPassAsPlain(c.params, FloatStreamFormat(c.channels, 48000), FilterState{}, input,
                               c.frames);
    }
}

TEST(KernelEquality, SilenceTailWithSubnormalMemories) {
    // At 2 kHz the memories are subnormal within half a second of the burst and stay so.
    struct Case {
        const char* what;
        float low, mid, high;
    };
    const Case cases[] = {
        {"defaults", 1, 1, 1},
        {"exponents 7", 7, 7, 7},
        {"exponent 2.5", 2.5f, 2.5f, 2.5f},
        {"mixed", 30, 2, 0.5f},
    };
    const std::vector<float> input = test::BurstThenSilence(2400, 40000, 2, 5);
    for (const Case& c : cases) {
        EffectState params = WithExponents(c.low, c.mid, c.high);
        params.Frequency = 2000;
        SCOPED_TRACE(c.what);
        ExpectEveryPassAsPlain(params, FloatStreamFormat(2, 48000), FilterState{}, input, 512);
    }
    // The case is what it claims: the memories end subnormal.
    EffectState params = DefaultEffectState();
    params.Frequency = 2000;
    FilterState filter{};
    StreamSession session;
    std::vector<float> samples = input;
    session.Process(params, FloatStreamFormat(2, 48000), filter, samples.data(), 40000);
    EXPECT_EQ(FP_SUBNORMAL, std::fpclassify(filter.LowMemory[0])) << Show(filter.LowMemory[0]);
}

// With Frequency 0 the filter coefficient is 0 and the memories never change, so the low and
// mid bands see exactly the memories, and with QWidth 0 the high band sees x - LowMemory: every
// band value can be chosen.
// Each whole exponent has a power unrolled of its own (to 32, the loop beyond), and near 1 a
// bracket whose width depends on it: every one the editor gives, and the first two beyond
// the unrolled ones, on music and through a silence tail's band values near 1, mono and
// stereo by turns.
TEST(KernelEquality, EveryWholeExponent) {
    for (int k = 1; k <= 33; ++k) {
        const std::uint16_t channels = std::uint16_t(1 + k % 2);
        const float exponent = float(k);
        EffectState params = WithExponents(exponent, exponent, exponent);
        params.Frequency = 2000;
        const std::vector<float> music = test::MusicSignal(3000, channels, 48000, 100 + k);
        const std::vector<float> tail = test::BurstThenSilence(1200, 12000, channels, 200 + k);
        SCOPED_TRACE("exponent " + std::to_string(k) + (channels == 2 ? ", stereo" : ", mono"));
        ExpectEveryPassAsPlain(params, FloatStreamFormat(channels, 48000), FilterState{}, music,
                               512);
        ExpectEveryPassAsPlain(params, FloatStreamFormat(channels, 48000), FilterState{}, tail,
                               512);
    }
}

TEST(KernelEquality, EdgeBandValues) {
    const float values[] = {
        0.0f,
        -0.0f,
        FromBits(1),
        -FromBits(1),
        std::ldexp(1.0f, -126),
        std::ldexp(1.0f, -60),
        -std::ldexp(1.0f, -60),
        std::ldexp(1.0f, -54),
        -std::ldexp(1.0f, -54),
        std::nextafter(std::ldexp(1.0f, -54), 1.0f),
        std::ldexp(1.0f, -53),
        -std::ldexp(1.0f, -53),
        std::ldexp(1.0f, -40),
        1e-8f,
        -3e-6f,
        std::ldexp(1.0f, -25),
        std::nextafter(std::ldexp(1.0f, -29), 0.0f),
        std::ldexp(1.0f, -29),
        -std::ldexp(1.0f, -29),
        0.001f,
        0.25f,
        -0.25f,
        0.5f,
        -0.5f,
        0.75f,
        0.875f,
        -0.9375f,
        1.0f - std::ldexp(1.0f, -24),
        -(1.0f - std::ldexp(1.0f, -24)),
        1.0f,
        -1.0f,
        1.0f + std::ldexp(1.0f, -23),
        -1.5f,
        4.0f,
        1e30f,
        -1e30f,
        std::numeric_limits<float>::max(),
        kNaN,
        kInf,
        -kInf,
    };
    const float exponents[] = {1,
                               0,
                               -0.0f,
                               2,
                               3,
                               7,
                               30,
                               64,
                               65,
                               2.5f,
                               0.5f,
                               1.0f / 16,
                               0.06f,
                               1e-8f,
                               100.5f,
                               1e6f,
                               1 + std::ldexp(1.0f, -23),
                               -1,
                               -2.5f,
                               kNaN,
                               kInf,
                               -kInf};
    const float outGains[] = {1, 0.5f, -1, 0, kNaN};
    // Random values as well, many of them close to 0, where the brackets are tightest.
    test::SignalRandom random(11);
    std::vector<float> memories(std::begin(values), std::end(values));
    for (int i = 0; i < 400; ++i)
        memories.push_back(float(random.Symmetric() * std::ldexp(1.0, -int(random.Next() % 40))));

    // Each exponent on all three bands, and beside the identity (exponent 1) on the others: an
    // identity band among bracketed ones is shaped by a bracket of no width.
    const auto exponentSets = [](float k) {
        std::vector<EffectState> sets = {WithExponents(k, k, k)};
        if (k != 1) sets.insert(sets.end(), {WithExponents(1, k, 1), WithExponents(k, 1, k)});
        return sets;
    };
    for (float k : exponents) {
        for (EffectState params : exponentSets(k)) {
            for (float gain : outGains) {
                SCOPED_TRACE("exponents " + Show(params.LowDist) + ", " + Show(params.MidDist) +
                             ", OutGain " + Show(gain));
                params.Frequency = 0;
                params.QWidth = 0;
                params.OutGain = gain;
                // One memory value at a time, with every value of the table as the high band.
                for (std::size_t m = 0; m < memories.size(); m += 7) {
                    const float memory = memories[m];
                    if (!std::isfinite(memory)) continue;  // the kernel never keeps one
                    std::vector<float> input;
                    for (float v : values) input.push_back(v + memory);
                    ExpectEveryPassAsPlain(params, FloatStreamFormat(1, 48000),
                                           FilterState{{memory, 0}, {memory, 0}}, input, 13);
                }
            }
        }
    }
}

// Hosts run their audio threads in floating-point states of their own. In every one the kernel
// must give the bits that the plain kernel gives in the state our programs start in, raise no
// exception in the host's state and leave it exactly as it was, flags included.
TEST(KernelEquality, HostFloatingPointStates) {
    EffectState tail = WithExponents(7, 2.5f, 1);
    tail.Frequency = 2000;
    // The identity curve's shortcuts at their edges: with no filter, the high band's values are
    // the input itself.
    EffectState still = DefaultEffectState();
    still.Frequency = 0;
    still.QWidth = 0;
    std::vector<float> edges;
    for (int e = -62; e <= -20; ++e) {
        const float v = std::ldexp(1.0f, e);
        for (float x : {v, -v, std::nextafter(v, 0.0f), -std::nextafter(v, 1.0f)})
            edges.push_back(x);
    }
    edges.resize(edges.size() / 4 * 4);
    struct Case {
        const char* what;
        EffectState params;
        StreamFormat format;
        std::vector<float> input;
        std::int32_t frames;
    };
    const StreamFormat stereo = FloatStreamFormat(2, 48000);
    const std::vector<float> music = test::MusicSignal(6000, 2, 48000, 77);
    const Case cases[] = {
        {"defaults", DefaultEffectState(), stereo, music, 512},
        {"exponents 2, 7, 30", WithExponents(2, 7, 30), stereo, music, 512},
        {"exponents 2.5, 0.5, 100.5", WithExponents(2.5f, 0.5f, 100.5f), stereo, music, 333},
        {"silence tail", tail, stereo, test::BurstThenSilence(1000, 12000, 2, 78), 512},
        {"identity edges", still, FloatStreamFormat(1, 48000), edges, 7},
    };
    for (const Case& c : cases) {
        const PlainRun want = RunPlain(c.params, c.format, FilterState{}, c.input, c.frames);
        for (const test::HostFloatingPoint& host : test::HostFloatingPointStates()) {
            for (const FastPass& pass : kFastPasses) {
                SCOPED_TRACE(std::string(c.what) + ", " + host.name + ", " + pass.name);
                ExpectSame(want, c.params, c.format, FilterState{}, c.input, c.frames, pass.kernel,
                           &host);
            }
        }
    }
}

// The settings kept between buffers must follow every input they come from: a change in any
// one of them, for one buffer, between buffers at the defaults. The oracle keeps nothing.
TEST(KernelEquality, KeptSettingsFollowEveryChange) {
    struct Change {
        const char* what;
        float EffectState::*field;
        float value;
        std::uint32_t rate;
        float pi;
    };
    const Change changes[] = {
        {"Frequency", &EffectState::Frequency, 1500, 48000, kPi},
        {"QWidth", &EffectState::QWidth, 0.7f, 48000, kPi},
        {"LowGain", &EffectState::LowGain, 8, 48000, kPi},
        {"MidGain", &EffectState::MidGain, 12, 48000, kPi},
        {"HighGain", &EffectState::HighGain, 20, 48000, kPi},
        {"LowDist", &EffectState::LowDist, 2.5f, 48000, kPi},
        {"MidDist", &EffectState::MidDist, 7, 48000, kPi},
        {"HighDist", &EffectState::HighDist, 30, 48000, kPi},
        {"OutGain", &EffectState::OutGain, 0.5f, 48000, kPi},
        {"sample rate", nullptr, 0, 44100, kPi},
        {"pi", nullptr, 0, 48000, 3.0f},
    };
    const std::int32_t frames = 256;
    const std::vector<float> music = test::MusicSignal(frames * 2 * 12, 2, 48000, 55);
    for (const FastPass& pass : kFastPasses) {
        std::vector<float> got = music, want = music;
        FilterState fast{}, reference{};
        StreamSession session(pass.kernel);
        float sessionPi = kPi;
        std::size_t at = 0;
        const auto buffer = [&](const EffectState& params, std::uint32_t rate, float pi) {
            const StreamFormat format = FloatStreamFormat(2, rate);
            // A session runs with one pi; another pi is another session on the same memory.
            if (Bits(pi) != Bits(sessionPi))
                session = StreamSession(pass.kernel, CoefficientRule::AsDefined, sessionPi = pi);
            session.Process(params, format, fast, got.data() + at, frames);
            reference::ProcessBuffer(params, format, pi, reference, want.data() + at, frames);
            for (std::size_t i = at; i < at + frames * 2; ++i)
                if (Bits(got[i]) != Bits(want[i])) return i;
            at += frames * 2;
            return std::size_t(-1);
        };
        buffer(DefaultEffectState(), 48000, kPi);
        for (const Change& c : changes) {
            SCOPED_TRACE(std::string(c.what) + ", " + pass.name);
            EffectState params = DefaultEffectState();
            if (c.field) params.*c.field = c.value;
            EXPECT_EQ(std::size_t(-1), buffer(params, c.rate, c.pi)) << "changed buffer";
            EXPECT_EQ(std::size_t(-1), buffer(DefaultEffectState(), 48000, kPi)) << "back";
        }
    }
}

// The recursion runs on guessed memories, which the plain step checks. An unstable filter
// overflows again and again, and each time the plain step starts the channel afresh from
// zero where the guess does not: every such sample is a miss, wherever it falls in a group
// and in a buffer.
TEST(KernelEquality, MissedFilterGuesses) {
    EffectState unstable = DefaultEffectState();
    unstable.Frequency = 30000;  // at 44.1 kHz
    unstable.QWidth = -0.5f;
    EffectState mixed = unstable;
    mixed.LowDist = 2.5f;
    mixed.HighDist = 7;
    const std::int32_t frameCounts[] = {1, 3, 64, 509};
    for (std::uint16_t channels : {1, 2}) {
        const std::vector<float> input = test::MusicSignal(20000, channels, 44100, 31);
        for (const EffectState& params : {unstable, mixed}) {
            for (std::int32_t frames : frameCounts) {
                SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(frames) +
                             " frames");
                for (const StreamSession& session : ExpectEveryPassAsPlain(
                         params, FloatStreamFormat(channels, 44100), FilterState{}, input, frames))
                    EXPECT_GT(session.Retries(), 20u);  // or the case shows less than it claims
            }
        }
    }
}

TEST(KernelEquality, RandomParameters) {
    test::SignalRandom random(2024);
    const auto pick = [&](std::initializer_list<float> choices) {
        return *(choices.begin() + random.Next() % choices.size());
    };
    const auto exponent = [&] {
        switch (random.Next() % 6) {
        case 0:
            return float(1 + random.Next() % 30);  // the editor's
        case 1:
            return float(random.Uniform() * 40);  // automation
        case 2:
            return float(random.Uniform() * 0.2);  // tiny, 0 included
        case 3:
            return pick({0.0f, -0.0f, -1.0f, -2.5f, -30.0f, kNaN, kInf, 64.0f, 65.0f});
        default:
            return pick({1.0f, 2.0f, 2.5f, 7.0f});
        }
    };
    const auto gain = [&] {
        return random.Next() % 8 == 0
                   ? pick({0.0f, -1.0f, 1e20f, kNaN, kInf})
                   : float(std::ldexp(random.Uniform() * 2, int(random.Next() % 8) - 3));
    };
    std::uint64_t fallbacks = 0;
    for (int round = 0; round < 120; ++round) {
        EffectState p;
        p.Frequency = random.Next() % 10 == 0 ? pick({0.0f, -100.0f, 24000.0f, 30000.0f, kNaN})
                                              : float(20 + random.Uniform() * 12000);
        p.QWidth = random.Next() % 10 == 0 ? pick({0.0f, -0.5f, 5.0f, kNaN})
                                           : float(0.05 + random.Uniform() * 1.5);
        p.LowGain = gain();
        p.MidGain = gain();
        p.HighGain = gain();
        p.LowDist = exponent();
        p.MidDist = exponent();
        p.HighDist = exponent();
        p.OutGain = random.Next() % 10 == 0 ? pick({0.0f, -0.5f, 1e-30f, kNaN}) : gain();
        const std::uint16_t channels = random.Next() % 2 == 0 ? 1 : 2;
        const std::uint32_t rate = random.Next() % 2 == 0 ? 44100 : 96000;
        const std::int32_t frames = std::int32_t(1 + random.Next() % 700);
        std::vector<float> input = test::MusicSignal(3000, channels, rate, 100 + round);
        if (round % 5 == 0)  // and the occasional bad sample from the host
            input[random.Next() % input.size()] = pick({kNaN, kInf, -kInf, 1e30f});
        SCOPED_TRACE("round " + std::to_string(round));
        for (const StreamSession& session : ExpectEveryPassAsPlain(
                 p, FloatStreamFormat(channels, rate), FilterState{}, input, frames))
            fallbacks += session.Fallbacks();
    }
    // The fallback path must have had its share of the work, or this test covers less than it
    // seems to.
    EXPECT_GT(fallbacks, 1000u);
}

}  // namespace
}  // namespace vemra
