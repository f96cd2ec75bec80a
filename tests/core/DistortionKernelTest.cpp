#include "StreamSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "CoreTestSupport.h"
#include "PlainKernel.h"

namespace vemra {
namespace {

using test::Bits;
using test::FromBits;

// An effect's processing state as the object holds it, with the defaults at 44.1 kHz mono.
// Every buffer runs through the fast pass and through the plain kernel, each with its own
// memory, and the two must agree in every bit: the numbers here pin both.
struct Effect {
    EffectState params = DefaultEffectState();
    StreamFormat format = FloatStreamFormat(1, 44100);
    FilterState filter{};  // the fast pass's
    StreamSession session;
    FilterState plainFilter{};
    StreamSession plainSession{InstructionSet::Plain};

    std::vector<float> Run(std::vector<float> samples) {
        const std::int32_t frames =
            std::int32_t(format.nChannels == 1 ? samples.size() : samples.size() / 2);
        std::vector<float> plain = samples;
        EXPECT_EQ(1, session.Process(params, format, filter, samples.data(), frames));
        EXPECT_EQ(1, plainSession.Process(params, format, plainFilter, plain.data(), frames));
        for (std::size_t i = 0; i < samples.size(); ++i)
            EXPECT_BITS(plain[i], samples[i]) << "sample " << i << " (plain, then fast)";
        for (int c = 0; c < 2; ++c) {
            EXPECT_BITS(plainFilter.LowMemory[c], filter.LowMemory[c]);
            EXPECT_BITS(plainFilter.BandMemory[c], filter.BandMemory[c]);
        }
        return samples;
    }
};

TEST(DistortionKernel, PiIsTheFloatNearestPi) { EXPECT_EQ(0x40490FDBu, Bits(kPi)); }

TEST(DistortionKernel, FilterCoefficient) {
    struct Case {
        float frequency;
        std::uint32_t rate;
        float expected;
    };
    const Case cases[] = {
        {100.0f, 44100, 0.0142474659f},
        {100.0f, 48000, 0.0130898766f},
        {5900.0f, 44100, 0.816075623f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frequency) + " Hz at " + std::to_string(c.rate));
        EXPECT_BITS(c.expected, FilterCoefficient(kPi, c.frequency, c.rate));
    }
}

// Every reference number of the processing, through the fast pass and the plain kernel alike.
TEST(DistortionKernel, ReferenceNumbers) {
    for (const test::ReferenceCase& c : test::ReferenceCases()) {
        SCOPED_TRACE(c.what);
        Effect fx;
        fx.format = FloatStreamFormat(c.channels, c.rate);
        fx.params.OutGain = c.outGain;
        fx.params.LowDist = fx.params.MidDist = fx.params.HighDist = c.exponent;
        test::ExpectSamples(c.expected, fx.Run(c.input));
    }
}

// The memories an impulse leaves in its channel, and none in the other.
TEST(DistortionKernel, ImpulseLeavesItsChannelsMemories) {
    for (std::uint16_t channels : {1, 2}) {
        SCOPED_TRACE(channels == 1 ? "mono" : "stereo, impulse left");
        Effect fx;
        fx.format = FloatStreamFormat(channels, 44100);
        fx.Run(channels == 1 ? std::vector<float>{1, 0, 0} : std::vector<float>{1, 0, 0, 0, 0, 0});
        EXPECT_BITS(0.000607938913f, fx.filter.LowMemory[0]);
        EXPECT_BITS(0.0141982296f, fx.filter.BandMemory[0]);
        EXPECT_EQ(0u, Bits(fx.filter.LowMemory[1]));
        EXPECT_EQ(0u, Bits(fx.filter.BandMemory[1]));
    }
}

// Any channel count above 1 is interleaved stereo, over the first two floats a frame.
TEST(DistortionKernel, MoreChannelsAreStereo) {
    Effect other;
    other.format = FloatStreamFormat(6, 44100);
    test::ExpectSamples({0, 1.01445043f, 0, 0.0130021879f}, other.Run({0, 1, 0, 0}));
}

TEST(DistortionKernel, ZerosAndNegativeZeroGivePositiveZero) {
    Effect fx;
    const std::vector<float> out = fx.Run({0.0f, -0.0f, 0.0f, -0.0f});
    for (float y : out) EXPECT_EQ(0u, Bits(y)) << test::Show(y);
    EXPECT_EQ(0u, Bits(fx.filter.LowMemory[0]));
    EXPECT_EQ(0u, Bits(fx.filter.BandMemory[0]));
}

TEST(DistortionKernel, ShaperValues) {
    const double inf = std::numeric_limits<double>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float v;
        float k;
        double expected;
    };
    const Case cases[] = {
        {0.5f, 2.0f, 0.75},
        {-0.5f, 2.0f, -0.75},
        {0.25f, 3.0f, 0.578125},
        {1.0f, 2.0f, 1.0},
        {1.0f, 30.0f, 1.0},
        {1.0f, 0.5f, 1.0},
        {-1.0f, 2.0f, -1.0},
        {-1.0f, 7.0f, -1.0},
        {0.0f, 2.0f, 0.0},
        {0.0f, 30.0f, 0.0},
        {1.5f, 2.0f, 1.0},
        {-1.5f, 2.0f, -1.0},
        {float(inf), 1.0f, 1.0},
        {float(-inf), 1.0f, -1.0},
        {nan, 1.0f, -1.0},
        {nan, 2.0f, -1.0},
        // |v| <= 2^-54: 1 - |v| rounds to 1, so the identity curve gives exactly 0 (of v's sign).
        {std::ldexp(1.0f, -54), 1.0f, 0.0},
        {-std::ldexp(1.0f, -60), 1.0f, -0.0},
        // Mended: exponents of 0 or below, or NaN, stay within [-1, 1].
        {0.5f, 0.0f, 0.0},
        {1.0f, 0.0f, 0.0},
        {0.5f, -1.0f, -1.0},
        {1.0f, -1.0f, -1.0},
        {-1.0f, -1.0f, 1.0},
        {-0.5f, -2.0f, 1.0},
        {0.5f, nan, -1.0},
        {-0.5f, nan, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("S(" + std::to_string(c.v) + ", " + std::to_string(c.k) + ")");
        const double s = Shape(c.v, c.k);
        EXPECT_EQ(c.expected, s);
        EXPECT_FALSE(std::signbit(c.expected) != std::signbit(s) && c.expected == 0.0)
            << "zero of the wrong sign";
    }
}

TEST(DistortionKernel, NothingToDoLeavesBufferAndMemoryUntouched) {
    struct Case {
        const char* what;
        std::int32_t frames;
        std::uint16_t channels, bits;
        std::uint32_t rate;
    };
    const Case cases[] = {
        {"count 0", 0, 1, 32, 44100},
        {"count -5", -5, 1, 32, 44100},
        {"no rate", 3, 1, 32, 0},
        {"no channel", 3, 0, 32, 44100},
        {"16-bit samples", 3, 1, 16, 44100},
        {"64-bit samples", 3, 1, 64, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EffectState params = DefaultEffectState();
        StreamFormat format = FloatStreamFormat(c.channels, c.rate);
        format.wBitsPerSample = c.bits;
        FilterState filter{{0.25f, -0.5f}, {0.125f, 2.0f}};
        StreamSession session;
        float samples[3] = {0.5f, -0.25f, 1.0f};
        EXPECT_EQ(1, session.Process(params, format, filter, samples, c.frames));
        EXPECT_BITS(0.5f, samples[0]);
        EXPECT_BITS(-0.25f, samples[1]);
        EXPECT_BITS(1.0f, samples[2]);
        EXPECT_BITS(0.25f, filter.LowMemory[0]);
        EXPECT_BITS(-0.5f, filter.LowMemory[1]);
        EXPECT_BITS(0.125f, filter.BandMemory[0]);
        EXPECT_BITS(2.0f, filter.BandMemory[1]);
    }
    // An all-zero format is also what a fresh object holds.
    EffectState params = DefaultEffectState();
    StreamFormat zero{};
    FilterState filter{};
    StreamSession session;
    float sample = 0.75f;
    EXPECT_EQ(1, session.Process(params, zero, filter, &sample, 1));
    EXPECT_BITS(0.75f, sample);
}

TEST(DistortionKernel, NonFiniteInputIsProcessedAsZero) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), FromBits(0x7FA00001)};
    for (float x : bad) {
        SCOPED_TRACE(test::Show(x));
        // After an impulse, so the memories are not zero when the bad sample comes.
        Effect withBad, withZero;
        const std::vector<float> got = withBad.Run({1.0f, x, 0.25f});
        const std::vector<float> want = withZero.Run({1.0f, 0.0f, 0.25f});
        test::ExpectSamples(want, got);
        EXPECT_BITS(withZero.filter.LowMemory[0], withBad.filter.LowMemory[0]);
        EXPECT_BITS(withZero.filter.BandMemory[0], withBad.filter.BandMemory[0]);
    }
}

TEST(DistortionKernel, OverflowedMemoryStartsTheChannelAfresh) {
    // At half the sample rate f is 2, so the band memory of a full-scale float overflows.
    Effect fx;
    fx.format = FloatStreamFormat(2, 48000);
    fx.params.Frequency = 24000.0f;
    const float big = std::numeric_limits<float>::max();
    const std::vector<float> out = fx.Run({big, 0.5f, 0.0f, 0.0f, 0.25f, 0.0f});
    EXPECT_BITS(3.0f, out[0]);  // the step's own output is computed as before: all bands clip
    // The left channel continues from zero memories, as a fresh channel would.
    Effect fresh;
    fresh.format = fx.format;
    fresh.params = fx.params;
    const std::vector<float> ref = fresh.Run({0.0f, 0.5f, 0.25f, 0.0f});
    EXPECT_BITS(ref[0], out[2]);
    EXPECT_BITS(ref[2], out[4]);
    EXPECT_BITS(ref[1], out[1]);  // the right channel was never touched by it
    EXPECT_TRUE(std::isfinite(fx.filter.LowMemory[0]));
    EXPECT_TRUE(std::isfinite(fx.filter.BandMemory[0]));
}

TEST(DistortionKernel, OutputStaysBoundedForAnyExponent) {
    // With exponents of 0 or below the curve would reach infinity at |v| = 1; with the clamp
    // every output stays within 3 |OutGain|.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> sample(-4.0f, 4.0f);
    const float exponents[] = {-30.0f, -2.5f, -1.0f,
                               -0.0f,  0.0f,  0.5f,
                               1.0f,   30.0f, std::numeric_limits<float>::quiet_NaN()};
    for (float k : exponents) {
        SCOPED_TRACE("exponent " + std::to_string(k));
        Effect fx;
        fx.params.LowDist = fx.params.MidDist = fx.params.HighDist = k;
        fx.params.OutGain = 0.5f;
        fx.params.LowGain = fx.params.MidGain = fx.params.HighGain = 1.5f;
        std::vector<float> in(2000);
        for (float& x : in) x = sample(rng);
        in[10] = 1.0f / 1.5f;
        for (float y : fx.Run(in)) ASSERT_LE(std::fabs(y), 1.5f) << test::Show(y);
    }
}

TEST(DistortionKernel, SplittingABufferChangesNoBit) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> sample(-1.5f, 1.5f);
    for (std::uint16_t channels : {1, 2}) {
        SCOPED_TRACE("channels " + std::to_string(channels));
        const int frames = 3000;
        std::vector<float> in(std::size_t(frames) * channels);
        for (float& x : in) x = sample(rng);

        EffectState params = DefaultEffectState();
        params.Frequency = 1234.0f;
        params.LowGain = 2.0f;
        params.MidDist = 7.0f;
        params.HighDist = 2.5f;
        const StreamFormat format = FloatStreamFormat(channels, 48000);

        FilterState whole{};
        StreamSession wholeSession;
        std::vector<float> once = in;
        wholeSession.Process(params, format, whole, once.data(), frames);

        for (int block : {1, 7, 64, 511, 2999}) {
            SCOPED_TRACE("block " + std::to_string(block));
            FilterState split{};
            StreamSession splitSession;
            std::vector<float> pieces = in;
            for (int start = 0; start < frames; start += block) {
                const int n = std::min(block, frames - start);
                splitSession.Process(params, format, split,
                                     pieces.data() + std::size_t(start) * channels, n);
            }
            for (std::size_t i = 0; i < in.size(); ++i)
                ASSERT_EQ(Bits(once[i]), Bits(pieces[i])) << "sample " << i;
            for (int c = 0; c < 2; ++c) {
                EXPECT_BITS(whole.LowMemory[c], split.LowMemory[c]);
                EXPECT_BITS(whole.BandMemory[c], split.BandMemory[c]);
            }
        }
    }
}

}  // namespace
}  // namespace vemra
