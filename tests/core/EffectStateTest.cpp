/*
 * Checks the saved form of the effect parameters: its bytes, its length and the order of its
 * fields. Floats are compared by bit pattern, since a plain comparison would take -0 for 0 and
 * fail on a NaN. The tests share no state: each starts from DefaultEffectState(), goes through a
 * save, a load or both, and compares with a known record or literal bits. The last one also ties
 * the documented names to the name table, the field table and the lookup by name.
 */
#include "EffectState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "CoreTestSupport.h"

namespace vemra {
namespace {

using test::Bits;

TEST(EffectState, FreshRecordBytes) {
    unsigned char bytes[kEffectStateSize];
    ASSERT_TRUE(SaveEffectState(DefaultEffectState(), bytes, sizeof bytes));
    for (std::size_t i = 0; i < kEffectStateSize; ++i)
        EXPECT_EQ(test::kDefaultRecord[i], bytes[i]) << "byte " << i;
}

TEST(EffectState, SaveAfterLoadGivesTheSameBytes) {
    // Values no editor makes: negative, zero, huge, a NaN with a payload, an infinity.
    const std::uint32_t fields[kEffectParameterCount] = {0xC0A00000, 0x00000000, 0x7F7FFFFF,
                                                         0x7FC12345, 0xFF800000, 0x80000000,
                                                         0x00000001, 0x41F00000, 0x3F000000};
    unsigned char in[kEffectStateSize];
    // Lowest byte first, whatever the machine's own order: 0xC0A00000 (-5) becomes 00 00 A0 C0.
    for (int i = 0; i < kEffectParameterCount; ++i)
        for (int b = 0; b < 4; ++b) in[4 * i + b] = (fields[i] >> (8 * b)) & 0xFF;

    EffectState s = DefaultEffectState();
    ASSERT_TRUE(LoadEffectState(s, in, sizeof in));
    EXPECT_EQ(0xC0A00000u, Bits(s.Frequency));
    EXPECT_EQ(0x7FC12345u, Bits(s.MidGain));
    EXPECT_EQ(0x3F000000u, Bits(s.OutGain));

    unsigned char out[kEffectStateSize];
    ASSERT_TRUE(SaveEffectState(s, out, sizeof out));
    EXPECT_EQ(0, std::memcmp(in, out, kEffectStateSize));
}

TEST(EffectState, OtherLengthsAreRefusedAndTouchNothing) {
    // Nothing, one byte less and one more than the record, and two whole records. The buffer is
    // longer than all of them, so a write of any of these sizes stays inside it and shows.
    for (std::size_t size : {std::size_t(0), std::size_t(35), std::size_t(37), std::size_t(72)}) {
        std::vector<unsigned char> buffer(80, 0xAB);
        EXPECT_FALSE(SaveEffectState(DefaultEffectState(), buffer.data(), size)) << size;
        for (unsigned char c : buffer) ASSERT_EQ(0xAB, c) << "save wrote at size " << size;

        EffectState s = DefaultEffectState();
        EXPECT_FALSE(LoadEffectState(s, buffer.data(), size)) << size;
        // The defaults 100 and 1, in the first and the last field: a partial load from either end
        // would disturb one of them.
        EXPECT_EQ(0x42C80000u, Bits(s.Frequency)) << "load changed Frequency at size " << size;
        EXPECT_EQ(0x3F800000u, Bits(s.OutGain)) << "load changed OutGain at size " << size;
    }
}

// The parameters as the product documents them: these names, in this order in the saved record
// (parameter i in bytes 4i to 4i + 3). The code's own list must give the same, by name and by
// field.
TEST(EffectState, NamesAndOrderAreTheDocumentedOnes) {
    const char* const documented[] = {"Frequency", "QWidth",  "LowGain",  "MidGain", "HighGain",
                                      "LowDist",   "MidDist", "HighDist", "OutGain"};
    // The loop below indexes documented by parameter number, so a differing count has to stop the
    // test here.
    ASSERT_EQ(int(std::size(documented)), kEffectParameterCount);
    ASSERT_EQ(36u, kEffectStateSize);  // the documented record
    unsigned char defaults[kEffectStateSize];
    ASSERT_TRUE(SaveEffectState(DefaultEffectState(), defaults, sizeof defaults));
    for (int i = 0; i < kEffectParameterCount; ++i) {
        SCOPED_TRACE(documented[i]);
        EXPECT_STREQ(documented[i], kEffectParameterNames[i]);
        EffectState s = DefaultEffectState();
        float* field = EffectParameter(s, documented[i]);
        ASSERT_NE(nullptr, field);
        EXPECT_EQ(field, &(s.*kEffectParameterFields[i]));
        *field = -7.5f;  // 0xC0F00000
        unsigned char bytes[kEffectStateSize];
        ASSERT_TRUE(SaveEffectState(s, bytes, sizeof bytes));
        for (int b = 0; b < int(kEffectStateSize); ++b) {
            // Only the four bytes of parameter i may differ from the defaults: for i = 2, bytes 8
            // to 11 hold 00 00 F0 C0.
            const unsigned char expected =
                b / 4 != i ? defaults[b] : (0xC0F00000u >> (8 * (b % 4))) & 0xFF;
            EXPECT_EQ(expected, bytes[b]) << "byte " << b;
        }
    }
    EffectState s = DefaultEffectState();
    EXPECT_EQ(nullptr, EffectParameter(s, "frequency"));
    EXPECT_EQ(nullptr, EffectParameter(s, "Gain"));
    EXPECT_EQ(nullptr, EffectParameter(s, ""));
}

}  // namespace
}  // namespace vemra
