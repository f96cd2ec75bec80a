// The sliders' forward and inverse rules, exact to the bit, with label texts built here by
// integer arithmetic so that the C runtime's "%g" is checked rather than trusted. Runs natively
// and under Wine, where pow, log10 and printf come from another C runtime.
#include "ControlMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "CoreTestSupport.h"

namespace vemra {
namespace {

using test::Bits;
using test::FromBits;

// Every rule in the inverse table treats NaN like minus infinity: it lands on the position of the
// smallest value, 100 for Frequency and 48 for BandGain. Negating it gives a NaN to test with the
// other sign.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Turns a label into a std::string, so the comparisons below are of characters and not of
// pointers, even where the expected text is a const char*.
std::string Text(const LabelText& label) { return FormatLabel(label); }

// "%g dB" of half a step, written out by hand: -96 dB, -95.5 dB, ..., 0 dB, ..., 24 dB.
std::string DecibelText(int step) {
    // Step -191 gives whole = -95 and remainder -1, hence "-95.5 dB".
    const int whole = step / 2;  // toward zero
    // The sign comes from step, not from whole: step -1 has whole = 0, which has lost its sign,
    // yet must read "-0.5 dB". Step 0 gets no sign.
    std::string text = (step < 0 ? "-" : "") + std::to_string(std::abs(whole));
    // An odd negative step has remainder -1, so the test must be against 0; comparing with 1 would
    // drop the ".5" from every odd negative step.
    if (step % 2 != 0) text += ".5";
    return text + " dB";
}

// ---- Forward rule: position to value and label ------------------------------------------

TEST(ForwardRule, FrequencyAndDistWriteWholeNumbers) {
    // All 5801 positions are checked. The label check is an ASSERT, so the first wrong text ends
    // the test instead of repeating itself thousands of times.
    for (int p = 100; p <= 5900; ++p) {
        const SliderReading r = ReadSlider(SliderRule::Frequency, p);
        EXPECT_BITS(static_cast<float>(p), r.Value);
        ASSERT_EQ(std::to_string(p), Text(r.Label)) << "Frequency position " << p;
    }
    for (int p = 1; p <= 30; ++p) {
        const SliderReading r = ReadSlider(SliderRule::Dist, p);
        // Dist runs against its position: position 1 gives 30 and position 30 gives 1. The sum of
        // position and value stays 31.
        EXPECT_BITS(static_cast<float>(31 - p), r.Value);
        EXPECT_EQ(std::to_string(31 - p), Text(r.Label)) << "Dist position " << p;
    }
}

// The expected floats differ from the nearest float to p / 10 at some positions. At 9 the
// single-precision product is 0.900000036, while 9 * 0.1 in double rounds to 0.899999976.
// Computing the value in double would therefore change what the slider writes.
TEST(ForwardRule, QWidthUsesTheSinglePrecisionTenth) {
    // Positions 1 to 20: the float product of the position and the float nearest 0.1.
    const float values[20] = {
        0.100000001f, 0.200000003f, 0.300000012f, 0.400000006f, 0.5f,
        0.600000024f, 0.699999988f, 0.800000012f, 0.900000036f, 1.0f,
        1.10000002f,  1.20000005f,  1.30000007f,  1.39999998f,  1.5f,
        1.60000002f,  1.70000005f,  1.80000007f,  1.89999998f,  2.0f,
    };
    // The labels have to hide the rounding noise of the values: 0.300000012 reads "0.3", and the
    // whole numbers 1 and 2 carry no ".0".
    const char* texts[20] = {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1",
                             "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7", "1.8", "1.9", "2"};
    for (int p = 1; p <= 20; ++p) {
        const SliderReading r = ReadSlider(SliderRule::QWidth, p);
        EXPECT_BITS(values[p - 1], r.Value) << "position " << p;
        EXPECT_EQ(texts[p - 1], Text(r.Label)) << "position " << p;
    }
    // Where the double 0.1 would have given another float.
    for (int p : {9, 13, 18})
        EXPECT_NE(Bits(static_cast<float>(p * 0.1)), Bits(ReadSlider(SliderRule::QWidth, p).Value))
            << "position " << p;
}

// The 241 gains the gain sliders write, steps -192 to 48: 10^(step/40) in double, rounded to a
// float. Both trees must write these same bits.
const std::uint32_t kStepGainBits[241] = {
    0x3784F352, 0x378CD40B, 0x37952C42, 0x379E030E, 0x37A75FEF, 0x37B14AD5, 0x37BBCC2C, 0x37C6ECDD,
    0x37D2B65A, 0x37DF32A3, 0x37EC6C50, 0x37FA6E9B, 0x3804A2B3, 0x380C7EA4, 0x3814D1CC, 0x381DA33C,
    0x3826FA6F, 0x3830DF51, 0x383B5A49, 0x3846743B, 0x38523692, 0x385EAB48, 0x386BDCF1, 0x3879D6BC,
    0x38845244, 0x388C2971, 0x3894778D, 0x389D43A4, 0x38A6952C, 0x38B0740F, 0x38BAE8AC, 0x38C5FBE2,
    0x38D1B717, 0x38DE2440, 0x38EB4DE8, 0x38F93F3A, 0x39040206, 0x390BD472, 0x39141D84, 0x391CE445,
    0x39263027, 0x3930090D, 0x393A7753, 0x394583D2, 0x395137EA, 0x395D9D8A, 0x396ABF37, 0x3978A814,
    0x3983B1F8, 0x398B7FA6, 0x3993C3B2, 0x399C8521, 0x39A5CB5F, 0x39AF9E4D, 0x39BA063F, 0x39C50C0B,
    0x39D0B90A, 0x39DD1726, 0x39EA30DB, 0x39F81149, 0x3A03621B, 0x3A0B2B0D, 0x3A136A16, 0x3A1C2636,
    0x3A2566D5, 0x3A2F33CD, 0x3A399570, 0x3A44948C, 0x3A503A77, 0x3A5C9112, 0x3A69A2D7, 0x3A777ADA,
    0x3A83126F, 0x3A8AD6A8, 0x3A9310B1, 0x3A9BC784, 0x3AA50287, 0x3AAEC98E, 0x3AB924E5, 0x3AC41D56,
    0x3ACFBC31, 0x3ADC0B51, 0x3AE91528, 0x3AF6E4C6, 0x3B02C2F2, 0x3B0A8276, 0x3B12B782, 0x3B1B690D,
    0x3B249E76, 0x3B2E5F8F, 0x3B38B49F, 0x3B43A669, 0x3B4F3E37, 0x3B5B85E0, 0x3B6887CF, 0x3B764F0E,
    0x3B8273A6, 0x3B8A2E77, 0x3B925E89, 0x3B9B0ACE, 0x3BA43AA2, 0x3BADF5D1, 0x3BB8449C, 0x3BC32FC3,
    0x3BCEC08A, 0x3BDB00C0, 0x3BE7FACC, 0x3BF5B9B0, 0x3C02248A, 0x3C09DAAC, 0x3C1205C6, 0x3C1AACC8,
    0x3C23D70A, 0x3C2D8C52, 0x3C37D4DD, 0x3C42B965, 0x3C4E4329, 0x3C5A7BF1, 0x3C676E1E, 0x3C7524AC,
    0x3C81D59F, 0x3C898712, 0x3C91AD39, 0x3C9A4EFC, 0x3CA373AF, 0x3CAD2314, 0x3CB76563, 0x3CC24350,
    0x3CCDC614, 0x3CD9F773, 0x3CE6E1C6, 0x3CF49003, 0x3D0186E2, 0x3D0933AC, 0x3D1154E1, 0x3D19F169,
    0x3D231090, 0x3D2CBA15, 0x3D36F62B, 0x3D41CD81, 0x3D4D494A, 0x3D597345, 0x3D6655C3, 0x3D73FBB4,
    0x3D813856, 0x3D88E078, 0x3D90FCBF, 0x3D99940E, 0x3DA2ADAD, 0x3DAC5156, 0x3DB68738, 0x3DC157FB,
    0x3DCCCCCD, 0x3DD8EF67, 0x3DE5CA15, 0x3DF367BF, 0x3E00E9F9, 0x3E088D77, 0x3E10A4D3, 0x3E1936EC,
    0x3E224B06, 0x3E2BE8D7, 0x3E361887, 0x3E40E2BB, 0x3E4C509B, 0x3E586BD9, 0x3E653EBB, 0x3E72D424,
    0x3E809BCC, 0x3E883AA8, 0x3E904D1C, 0x3E98DA02, 0x3EA1E89B, 0x3EAB8097, 0x3EB5AA1A, 0x3EC06DC3,
    0x3ECBD4B4, 0x3ED7E89B, 0x3EE4B3B6, 0x3EF240E2, 0x3F004DCE, 0x3F07E80B, 0x3F0FF59A, 0x3F187D50,
    0x3F21866C, 0x3F2B1896, 0x3F353BEF, 0x3F3FF911, 0x3F4B5918, 0x3F5765AC, 0x3F642905, 0x3F71ADF9,
    0x3F800000, 0x3F8795A0, 0x3F8F9E4D, 0x3F9820D7, 0x3FA12478, 0x3FAAB0D5, 0x3FB4CE08, 0x3FBF84A6,
    0x3FCADDC8, 0x3FD6E30D, 0x3FE39EA9, 0x3FF11B6A, 0x3FFF64C1, 0x40074368, 0x400F4735, 0x4017C496,
    0x4020C2BF, 0x402A4952, 0x40346063, 0x403F1082, 0x404A62C2, 0x405660BD, 0x406314A0, 0x40708933,
    0x407EC9E1, 0x4086F161, 0x408EF052, 0x4097688D, 0x40A06142, 0x40A9E20E, 0x40B3F300, 0x40BE9CA5,
    0x40C9E807, 0x40D5DEBC, 0x40E28AEB, 0x40EFF755, 0x40FE2F5E, 0x41069F8C, 0x410E99A3, 0x41170CBC,
    0x41200000, 0x41297B08, 0x413385E0, 0x413E290D, 0x41496D96, 0x41555D0A, 0x4162018A, 0x416F65D0,
    0x417D953A,
};

// What each slider must do, as the editor documents it: the label beside it, the parameter it
// edits, its orientation, and, by the forward rule, the largest value at the top or at the right
// end (a horizontal slider has its least position at the left, a vertical one at the top), the
// smallest at the other, and values that grow all the way from the one to the other.
TEST(SliderTable, EachSliderSpansItsDocumentedValuesLargestAtTheTopOrRight) {
    // The ends of the gain table: step -192 is 10^-4.8, about 0.0000158, and step 48 is 10^1.2,
    // about 15.85.
    const float quietest = FromBits(kStepGainBits[0]), loudest = FromBits(kStepGainBits[240]);
    // One expected row per slider. The smallest and largest members are parameter values, not
    // positions; which end of the position range gives them depends on the orientation.
    struct Documented {
        int slider, label;
        const char* parameter;
        bool vertical;
        float smallest, largest;
    };
    // The rows must stay in the order of kSliders, because the loop below pairs the two tables by
    // index.
    const Documented documented[] = {
        {1000, 1009, "Frequency", false, 100, 5900},       {1001, 1010, "QWidth", false, 0.1f, 2},
        {1002, 1011, "LowGain", true, quietest, loudest},  {1003, 1012, "LowDist", true, 1, 30},
        {1004, 1013, "MidGain", true, quietest, loudest},  {1005, 1014, "MidDist", true, 1, 30},
        {1006, 1015, "HighGain", true, quietest, loudest}, {1007, 1016, "HighDist", true, 1, 30},
        {1008, 1017, "OutGain", false, quietest, loudest},
    };
    // An ASSERT, since a difference in length would let the loop index kSliders past its end or
    // leave sliders unchecked.
    ASSERT_EQ(std::size(documented), std::size(kSliders));
    for (std::size_t i = 0; i < std::size(documented); ++i) {
        const Documented& d = documented[i];
        SCOPED_TRACE("slider " + std::to_string(d.slider));
        // The lookup goes by control id and gives null for an id that is not a slider's, so the
        // pointer is checked before it is used.
        const SliderRow* s = FindSlider(d.slider);
        ASSERT_NE(nullptr, s);
        // Compares addresses, not contents: the lookup must return the table's own row, and that
        // row must be the i-th.
        EXPECT_EQ(&kSliders[i], s) << "the table is in control id order";
        EXPECT_EQ(d.label, s->LabelId);
        // Parameter is an index into kEffectParameterNames, so this also catches a row wired to
        // the wrong parameter.
        EXPECT_STREQ(d.parameter, kEffectParameterNames[s->Parameter]);
        EXPECT_EQ(d.vertical, s->Vertical);
        // The walk below depends on this. With the ends swapped it would step away from its goal
        // and not meet it.
        ASSERT_LT(s->Minimum, s->Maximum);

        // A vertical slider has its largest value at its least position. LowDist therefore walks
        // from position 30 (value 1) down to position 1 (value 30), while Frequency walks from 100
        // up to 5900.
        const int step = d.vertical ? -1 : +1;  // from the smallest value towards the largest
        const int from = d.vertical ? s->Maximum : s->Minimum;
        const int to = d.vertical ? s->Minimum : s->Maximum;
        EXPECT_BITS(d.smallest, ReadSlider(s->Rule, from).Value);
        EXPECT_BITS(d.largest, ReadSlider(s->Rule, to).Value);
        // Stops at the last position but one, because each pass also reads the position after p.
        // The strict comparison rules out two neighbouring positions that write the same value.
        for (int p = from; p != to; p += step)
            ASSERT_LT(ReadSlider(s->Rule, p).Value, ReadSlider(s->Rule, p + step).Value)
                << "positions " << p << " and " << p + step;
    }
    // 999 lies just below the first slider id, and 1009 is the id of a label beside a slider;
    // neither may be taken for a slider.
    EXPECT_EQ(nullptr, FindSlider(999));
    EXPECT_EQ(nullptr, FindSlider(1009));
}

TEST(ForwardRule, GainSlidersWriteTheHalfDecibelSteps) {
    // The step is the common scale of both gain rules, half a decibel each. Adding 192 turns it
    // into a table index: -192 becomes 0, 0 becomes 192 and 48 becomes 240.
    for (int step = -192; step <= 48; ++step) {
        const float expected = FromBits(kStepGainBits[step + 192]);
        // The band gains mirror the position: the loudest step is at the top.
        const SliderReading band = ReadSlider(SliderRule::BandGain, -144 - step);
        // The out gain's position is the step itself, whereas the band gain's is -144 minus the
        // step: step 48 sits at -192, step 0 at -144 and step -192 at 48.
        const SliderReading out = ReadSlider(SliderRule::OutGain, step);
        EXPECT_BITS(expected, band.Value) << "band gain, step " << step;
        EXPECT_BITS(expected, out.Value) << "out gain, step " << step;
        EXPECT_EQ(DecibelText(step), Text(band.Label)) << "band gain, step " << step;
        EXPECT_EQ(DecibelText(step), Text(out.Label)) << "out gain, step " << step;
    }
    // Two steps whose gains are exact, 10^0 and 10^(40/40), checked without the table of bits.
    EXPECT_BITS(1.0f, ReadSlider(SliderRule::OutGain, 0).Value);
    EXPECT_BITS(10.0f, ReadSlider(SliderRule::OutGain, 40).Value);
    EXPECT_EQ("24 dB", Text(ReadSlider(SliderRule::BandGain, -192).Label));  // top
    EXPECT_EQ("-96 dB", Text(ReadSlider(SliderRule::BandGain, 48).Label));   // bottom
}

// ---- Inverse rule: value to position and label ------------------------------------------

struct InverseCase {
    SliderRule rule;
    // May lie outside the slider's range or be no number at all; the inverse rule has to accept
    // any float.
    float value;
    // The slider position, not the step: for BandGain a gain of 1 belongs at -144.
    int position;
    // The text for the value after clamping. It need not be the text that the position itself
    // would give, as the QWidth row with 0.75 shows.
    const char* label;
};

// Values are clamped first, then cut toward zero. For Dist the value is cut before it is mirrored:
// 2.9 becomes 2, so the position is 31 - 2 = 29 and the label "2". A gain of 0.5 is step -12.04,
// cut to -12, which is -6 dB and band position -144 + 12 = -132.
TEST(InverseRule, ClampsTruncatesAndLabels) {
    const InverseCase cases[] = {
        {SliderRule::Frequency, 99.5f, 100, "100"},
        {SliderRule::Frequency, 5900.5f, 5900, "5900"},
        {SliderRule::Frequency, 440.9f, 440, "440"},
        {SliderRule::Frequency, 100.0f, 100, "100"},
        {SliderRule::Frequency, -5.0f, 100, "100"},
        {SliderRule::Frequency, kNaN, 100, "100"},
        {SliderRule::Frequency, -kNaN, 100, "100"},
        {SliderRule::Frequency, kInf, 5900, "5900"},
        {SliderRule::Frequency, -kInf, 100, "100"},

        {SliderRule::QWidth, 0.05f, 1, "0.1"},
        {SliderRule::QWidth, 3.0f, 20, "2"},
        {SliderRule::QWidth, 0.75f, 7, "0.75"},  // the value's own digits, between positions
        {SliderRule::QWidth, 1.0f, 10, "1"},
        {SliderRule::QWidth, 0.1f, 1, "0.1"},
        {SliderRule::QWidth, 2.0f, 20, "2"},
        {SliderRule::QWidth, 0.0f, 1, "0.1"},
        {SliderRule::QWidth, kNaN, 1, "0.1"},
        {SliderRule::QWidth, kInf, 20, "2"},
        {SliderRule::QWidth, -kInf, 1, "0.1"},

        {SliderRule::BandGain, 1.0f, -144, "0 dB"},
        {SliderRule::OutGain, 1.0f, 0, "0 dB"},
        {SliderRule::BandGain, 0.0f, 48, "-96 dB"},
        {SliderRule::OutGain, 0.0f, -192, "-96 dB"},
        {SliderRule::BandGain, -1.0f, 48, "-96 dB"},
        {SliderRule::OutGain, -1.0f, -192, "-96 dB"},
        {SliderRule::BandGain, 100.0f, -192, "24 dB"},
        {SliderRule::OutGain, 100.0f, 48, "24 dB"},
        {SliderRule::BandGain, 0.5f, -132, "-6 dB"},  // 40 log10 0.5 is -12.04
        {SliderRule::OutGain, 0.5f, -12, "-6 dB"},
        {SliderRule::BandGain, kNaN, 48, "-96 dB"},
        {SliderRule::OutGain, kNaN, -192, "-96 dB"},
        {SliderRule::BandGain, kInf, -192, "24 dB"},
        {SliderRule::OutGain, kInf, 48, "24 dB"},
        {SliderRule::BandGain, -kInf, 48, "-96 dB"},
        {SliderRule::OutGain, -kInf, -192, "-96 dB"},
        {SliderRule::OutGain, 1e-30f, -192, "-96 dB"},

        {SliderRule::Dist, 0.5f, 30, "1"},
        {SliderRule::Dist, 45.0f, 1, "30"},
        {SliderRule::Dist, 2.9f, 29, "2"},
        {SliderRule::Dist, 1.0f, 30, "1"},
        {SliderRule::Dist, 30.0f, 1, "30"},
        {SliderRule::Dist, kNaN, 30, "1"},
        {SliderRule::Dist, kInf, 1, "30"},
        {SliderRule::Dist, -kInf, 30, "1"},
    };
    for (const InverseCase& c : cases) {
        const SliderSetting s = SetSlider(c.rule, c.value);
        // Both checks are EXPECTs, so one run reports every failing row, each with its rule and
        // the bits of its value.
        EXPECT_EQ(c.position, s.Position)
            << "rule " << int(c.rule) << ", value " << test::Show(c.value);
        EXPECT_EQ(c.label, Text(s.Label))
            << "rule " << int(c.rule) << ", value " << test::Show(c.value);
    }
}

TEST(InverseRule, EveryFloatLandsInTheRange) {
    // A walk over the whole float line in coarse bit steps, NaNs with payloads included.
    for (std::uint64_t b = 0; b <= 0xFFFFFFFFu; b += 0x00012345u) {
        // The counter is 64 bits wide because a 32-bit one would wrap before it could exceed
        // 0xFFFFFFFF, and the loop would not end. The stride gives about 57,600 patterns, which
        // cover both signs, subnormals and infinities' neighbourhoods.
        const float v = FromBits(static_cast<std::uint32_t>(b));
        for (const SliderRow& slider : kSliders) {
            // The bounds come from each slider's own row, so the test also ties the clamping
            // inside the rule to the range in the table.
            const int p = SetSlider(slider.Rule, v).Position;
            ASSERT_GE(p, slider.Minimum) << "slider " << slider.SliderId << ", " << test::Show(v);
            ASSERT_LE(p, slider.Maximum) << "slider " << slider.SliderId << ", " << test::Show(v);
        }
    }
}

// ---- Round trips: what a slider writes, read back --------------------------------------

TEST(RoundTrip, FrequencyAndDistReturnToTheirPosition) {
    // These whole numbers are exact as floats, so cutting toward zero loses nothing and every
    // position must return unchanged.
    for (int p = 100; p <= 5900; ++p) {
        const SliderSetting s =
            SetSlider(SliderRule::Frequency, ReadSlider(SliderRule::Frequency, p).Value);
        ASSERT_EQ(p, s.Position);
        ASSERT_EQ(std::to_string(p), Text(s.Label));
    }
    for (int p = 1; p <= 30; ++p) {
        const SliderSetting s = SetSlider(SliderRule::Dist, ReadSlider(SliderRule::Dist, p).Value);
        EXPECT_EQ(p, s.Position);
        // The label is compared with the one the forward rule gives, so the text must not change
        // when a written value is read back.
        EXPECT_EQ(Text(ReadSlider(SliderRule::Dist, p).Label), Text(s.Label));
    }
}

TEST(RoundTrip, QWidthPositions7And14And19ReadBackOneLower) {
    for (int p = 1; p <= 20; ++p) {
        const SliderReading written = ReadSlider(SliderRule::QWidth, p);
        const SliderSetting s = SetSlider(SliderRule::QWidth, written.Value);
        // The three positions whose written float lies below p / 10: 0.699999988, 1.39999998 and
        // 1.89999998. Cutting toward zero then gives 6, 13 and 18. The other floats are equal to p
        // / 10 or just above it and keep their position.
        const bool off = p == 7 || p == 14 || p == 19;
        EXPECT_EQ(off ? p - 1 : p, s.Position) << "position " << p;
        // The label shows the written value, so it still names the position that wrote it.
        EXPECT_EQ(Text(written.Label), Text(s.Label)) << "position " << p;
    }
    EXPECT_EQ("0.7",
              Text(SetSlider(SliderRule::QWidth, ReadSlider(SliderRule::QWidth, 7).Value).Label));
    EXPECT_EQ("1.4",
              Text(SetSlider(SliderRule::QWidth, ReadSlider(SliderRule::QWidth, 14).Value).Label));
    EXPECT_EQ("1.9",
              Text(SetSlider(SliderRule::QWidth, ReadSlider(SliderRule::QWidth, 19).Value).Label));
}

// A step's gain, rounded to a float, reads back one step toward 0 exactly when the rounding
// moved it toward 1.0; otherwise it reads back unchanged.
TEST(RoundTrip, GainStepsMovedTowardUnityReadBackOneStepTowardZero) {
    // Count the steps that move, separately for gains above and below 1.
    int positive = 0, negative = 0;
    for (int step = -192; step <= 48; ++step) {
        const float written = ReadSlider(SliderRule::OutGain, step).Value;
        // Kept in double. The float is widened for the comparison below, which therefore shows
        // exactly which way the rounding went.
        const double exact = StepGain(step);
        // Gains above 1 move toward 1 when rounded down, gains below 1 when rounded up. Step 12 is
        // 1.995262315 before rounding and 1.99526227 after, so it reads back as 11. Step 0 is left
        // out, as its gain is exactly 1.
        const bool towardUnity = step > 0 ? written < exact : (step < 0 && written > exact);
        const int expected = towardUnity ? (step > 0 ? step - 1 : step + 1) : step;
        // The conditional yields the counter itself, so the increment acts on the one it picks.
        if (towardUnity) ++(step > 0 ? positive : negative);

        const SliderSetting out = SetSlider(SliderRule::OutGain, written);
        EXPECT_EQ(expected, out.Position) << "out gain, step " << step;
        EXPECT_EQ(DecibelText(expected), Text(out.Label)) << "out gain, step " << step;
        // The same float goes to the band rule, since both rules write the same bits for a step.
        // Its position mirrors the step read back, not the one written: step 12 returns at -144 -
        // 11 = -155.
        const SliderSetting band = SetSlider(SliderRule::BandGain, written);
        EXPECT_EQ(-144 - expected, band.Position) << "band gain, step " << step;
        EXPECT_EQ(DecibelText(expected), Text(band.Label)) << "band gain, step " << step;
    }
    // The expectations in the loop are derived from StepGain, so a change there could shift them
    // along with the results. These totals, 20 of 48 positive and 90 of 192 negative steps, are
    // fixed numbers that would show it.
    EXPECT_EQ(20, positive) << "positive steps that read back one lower";
    EXPECT_EQ(90, negative) << "negative steps that read back one higher";

    struct Named {
        // Both are out gain positions, which equal the steps.
        int step, readBack;
        const char* label;
    };
    // Fixed examples that do not depend on StepGain: steps that move, steps that stay, and both
    // ends of the range. Step 1 falls back to 0, so its label reads "0 dB".
    const Named named[] = {
        {-8, -7, "-3.5 dB"},    {12, 11, "5.5 dB"},     {1, 0, "0 dB"},      {-40, -39, "-19.5 dB"},
        {-191, -190, "-95 dB"}, {-192, -192, "-96 dB"}, {-12, -12, "-6 dB"}, {-6, -6, "-3 dB"},
        {0, 0, "0 dB"},         {40, 40, "20 dB"},      {48, 48, "24 dB"},
    };
    for (const Named& n : named) {
        const SliderSetting s =
            SetSlider(SliderRule::OutGain, ReadSlider(SliderRule::OutGain, n.step).Value);
        EXPECT_EQ(n.readBack, s.Position) << "step " << n.step;
        EXPECT_EQ(n.label, Text(s.Label)) << "step " << n.step;
    }
    // The floats behind two of the moved steps. Step -8 is 0.630957344 before rounding, so this
    // float lies above it, nearer to 1, and reads back as -7.
    EXPECT_BITS(0.630957365f, ReadSlider(SliderRule::OutGain, -8).Value);
    EXPECT_BITS(1.99526227f, ReadSlider(SliderRule::OutGain, 12).Value);
}

}  // namespace
}  // namespace vemra
