// Where the native and the Windows tree must give the same bits, checked in each against the
// figures of the native tree (whose sine and pow are within an ulp of the true values): the
// filter coefficient for every Frequency, editor's and automation's, and music through the
// kernel at the editor's settings in buffers of any size. Where the trees cannot agree (the
// last bit of pow in quiet tails) nothing is claimed, and nothing is checked here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "StreamSession.h"
#include "CoreTestSupport.h"
#include "MusicSignal.h"
#include "PlainKernel.h"
#include "Sine.h"

namespace vemra {
namespace {

using test::Bits;
using test::FromBits;
using test::Show;

// FNV-1a over 32-bit words.
class Hash {
public:
    void Add(std::uint32_t word) {
        for (int i = 0; i < 4; ++i) {
            value_ = (value_ ^ ((word >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
        }
    }
    void Add(float v) { Add(Bits(v)); }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xCBF29CE484222325ull;
};

std::string Hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(v));
    return text;
}

// Frequencies that automation or a saved state can set, far beyond the editor's: from about
// 1e12 Hz the x87's own reduction of the sine's argument reached f's bits.
TEST(TreeAgreement, CoefficientAtHugeFrequencies) {
    struct Case {
        float frequency;
        std::uint32_t rate;
        std::uint32_t f;  // bits, as the native tree gives them
    };
    const Case cases[] = {
        {6599886241792.0f, 48000, 0xBF54D053u},
        {76686649458688.0f, 44100, 0xBE3F1276u},
        {814879044796416.0f, 96000, 0xBFFFF787u},
        {9472627680739328.0f, 48000, 0xBED570CDu},
        {7.65168781927383e16f, 44100, 0x3F70EB24u},
        {9.291702011596636e17f, 48000, 0xBF045608u},
        {1.2607570695736525e18f, 96000, 0x3ECB3920u},
        {5.185947747475259e19f, 48000, 0x3F6B7929u},
        {9.48077668093202e20f, 44100, 0xBF9E2FA4u},
        {6.8342813396090264e22f, 48000, 0x3FD2D479u},
        {9.099095399692991e25f, 96000, 0xBF91DC01u},
        {2.017721513124203e28f, 48000, 0xBFA91ACCu},
        {5.216930782119072e31f, 44100, 0xBE8B9DC8u},
        {3.216689642407965e34f, 48000, 0x3FFF0B47u},
        {5.888409945601997e37f, 96000, 0xBFFFCC2Cu},
        {3e38f, 48000, 0xBFF74A72u},
        {std::numeric_limits<float>::max(), 44100, 0xBDB6E714u},
        {-1e20f, 48000, 0x3E9FE398u},
        {-7.5e30f, 44100, 0xBFB31C30u},
        {5.2776558133248e16f, 48000, 0x3FCFD3EEu},    // 48000 x 2^40
        {1.016876767063239e23f, 44100, 0xBF574991u},  // 44100 x 2^61
        {12345678.0f, 48000, 0xBF978873u},
        {30000.0f, 44100, 0x3FD807D5u},
        {24000.0f, 48000, 0x40000000u},
    };
    for (const Case& c : cases) {
        EXPECT_BITS(FromBits(c.f), FilterCoefficient(kPi, c.frequency, c.rate))
            << "Frequency " << Show(c.frequency) << " at " << c.rate << " Hz";
    }
}

// Every Frequency the editor can set at the usual rates, and a spread of floats over the whole
// range, both signs, at three: all their coefficients, hashed.
TEST(TreeAgreement, CoefficientOverEveryEditorFrequencyAndTheFloatRange) {
    Hash editor;
    for (std::uint32_t rate : {44100u, 48000u, 88200u, 96000u, 192000u})
        for (int frequency = 100; frequency <= 5900; ++frequency)
            editor.Add(FilterCoefficient(kPi, float(frequency), rate));
    EXPECT_EQ(Hex(0xCAD5216539DF469Dull), Hex(editor.value())) << "editor's frequencies";

    Hash spread;
    test::SignalRandom random(17);
    for (int i = 0; i < 30000; ++i) {
        // NaN gives a NaN f, whose sign and payload no C library promises; it shapes alike.
        const float frequency = FromBits(std::uint32_t(random.Next()));
        if (!std::isfinite(frequency)) continue;
        const std::uint32_t rate = i % 3 == 0 ? 44100 : i % 3 == 1 ? 48000 : 96000;
        spread.Add(FilterCoefficient(kPi, frequency, rate));
    }
    EXPECT_EQ(Hex(0x988B94351424741Aull), Hex(spread.value())) << "the float range";
}

// Settings that the editor's sliders give (gains on half-decibel steps, whole exponents, the
// float tenths of QWidth), on a second of stereo music with a quiet passage, in buffers of
// several sizes: every size must give the same bits, and both trees the native tree's.
TEST(TreeAgreement, MusicAtTheEditorsSettingsInAnyBufferSize) {
    struct Setting {
        const char* what;
        EffectState params;
        std::uint64_t hash;
    };
    const auto editor = [](float frequency, float qWidth, float low, float mid, float high,
                           float lowDist, float midDist, float highDist, float out) {
        return EffectState{frequency, qWidth, low, mid, high, lowDist, midDist, highDist, out};
    };
    const Setting settings[] = {
        {"defaults", DefaultEffectState(), 0x57A1FF4CB08EE965ull},
        // The demo's: +6, +12 and +6 dB, exponents 7, 7 and 1, -9 dB out.
        {"the demo's",
         editor(100, 0.100000001f, 1.99526227f, 3.98107171f, 1.99526227f, 7, 7, 1, 0.354813397f),
         0xF7E9C94A24E11CA8ull},
        {"exponents 30, gains +12 dB",
         editor(800, 0.699999988f, 3.98107171f, 3.98107171f, 3.98107171f, 30, 30, 30, 0.501187205f),
         0xAC0606000137F374ull},
        {"exponents 3, 12, 25 at 5900 Hz, QWidth 2",
         editor(5900, 2, 1.41253757f, 0.630957365f, 2.81838298f, 3, 12, 25, 1),
         0xD6ABC0F74DF3D22Aull},
        {"exponents 2 at 100 Hz, -6 dB",
         editor(100, 1.5f, 0.501187205f, 0.501187205f, 0.501187205f, 2, 2, 2, 1.99526227f),
         0x566B44A72C5246D3ull},
        {"exponents 1, 30, 2, +24 dB in",
         editor(2500, 0.300000012f, 15.8489323f, 15.8489323f, 15.8489323f, 1, 30, 2, 0.0630957335f),
         0x965C99F36FAB1E39ull},
    };
    const std::vector<float> music = test::MusicSignal(48000, 2, 48000, 3);
    const StreamFormat format = FloatStreamFormat(2, 48000);
    for (const Setting& s : settings) {
        for (std::int32_t block : {1, 64, 500, 4096}) {
            std::vector<float> samples = music;
            FilterState filter{};
            StreamSession session;
            for (std::size_t at = 0; at < music.size() / 2; at += std::size_t(block)) {
                const std::int32_t n =
                    std::int32_t(std::min<std::size_t>(std::size_t(block), music.size() / 2 - at));
                session.Process(s.params, format, filter, samples.data() + 2 * at, n);
            }
            Hash hash;
            for (float y : samples) hash.Add(y);
            for (int c = 0; c < 2; ++c) {
                hash.Add(filter.LowMemory[c]);
                hash.Add(filter.BandMemory[c]);
            }
            EXPECT_EQ(Hex(s.hash), Hex(hash.value())) << s.what << ", buffers of " << block;
        }
    }
}

// The exact reduction against glibc's sine, which reduces exactly as well: the same f for
// arguments across the whole double range and next to multiples of pi/2, and the sines
// themselves within an ulp. Native only: elsewhere the platform's sine is what is in question.
TEST(TreeAgreement, ReducedSineIsGlibcsSine) {
#if !defined(__GLIBC__)
    GTEST_SKIP() << "needs glibc's sine as the reference";
#else
    std::vector<double> arguments;
    test::SignalRandom random(23);
    for (int e = -1; e <= 1023; ++e)
        for (int i = 0; i < 200; ++i)
            arguments.push_back(std::ldexp(1.0 + random.Uniform(), e) * (i % 2 ? -1 : 1));
    for (long k = 1; k < 300000; k += 7) {
        const double near = double(k) * 0x1.921fb54442d18p0;
        arguments.push_back(near);
        arguments.push_back(std::nextafter(near, 0.0));
    }
    arguments.push_back(std::ldexp(6381956970095103.0, 797));  // the double nearest a multiple
    for (double x : arguments) {
        const double want = std::sin(x);
        const double got = ReducedSine(x);
        ASSERT_EQ(Bits(float(2 * want)), Bits(float(2 * got))) << "x = " << std::hexfloat << x;
        ASSERT_LE(std::fabs(got - want), std::ldexp(1.0, std::ilogb(want) - 52))
            << "x = " << std::hexfloat << x << ": got " << got << ", expected " << want;
    }
#endif
}

}  // namespace
}  // namespace vemra
