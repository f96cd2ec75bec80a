#include "ControlMapping.h"

#include <cmath>
#include <cstdio>

#include "DecibelGain.h"

namespace vemra {

const SliderRow kSliders[kEffectParameterCount] = {
    {1000, 1009, kFrequency, false, 100, 5900, SliderRule::Frequency},
    {1001, 1010, kQWidth, false, 1, 20, SliderRule::QWidth},
    {1002, 1011, kLowGain, true, -192, 48, SliderRule::BandGain},
    {1003, 1012, kLowDist, true, 1, 30, SliderRule::Dist},
    {1004, 1013, kMidGain, true, -192, 48, SliderRule::BandGain},
    {1005, 1014, kMidDist, true, 1, 30, SliderRule::Dist},
    {1006, 1015, kHighGain, true, -192, 48, SliderRule::BandGain},
    {1007, 1016, kHighDist, true, 1, 30, SliderRule::Dist},
    {1008, 1017, kOutGain, false, -192, 48, SliderRule::OutGain},
};

const SliderRow* FindSlider(int sliderId) {
    for (const SliderRow& s : kSliders)
        if (s.SliderId == sliderId) return &s;
    return nullptr;
}

namespace {

// The gain steps run from -96 dB to +24 dB in half decibels.
constexpr int kQuietestStep = -192;
constexpr int kLoudestStep = 48;
// The band-gain sliders mirror the step within their range: -144 is the sum of its two ends.
constexpr int kBandGainMirror = kQuietestStep + kLoudestStep;
// The shaping-exponent sliders mirror 1..30 the same way.
constexpr int kDistMirror = 31;

// The multiplier of the QWidth slider is the float nearest 0.1, not the double: the two give
// different values at positions 9, 13 and 18.
constexpr float kQWidthStep = 0.1f;
constexpr float kQWidthLeast = kQWidthStep;
constexpr float kQWidthMost = 2.0f;

LabelText Number(const char* format, double value) { return {format, false, value, 0}; }
LabelText Integer(int value) { return {"%d", true, 0.0, value}; }
LabelText Decibels(int step) { return Number("%g dB", step * 0.5); }

float GainOfStep(int step) { return static_cast<float>(StepGain(step)); }

// Every comparison is made on the float, written so that NaN fails it and takes the lower end.
int GainStep(float v) {
    static const double quietest = StepGain(kQuietestStep);
    static const double loudest = StepGain(kLoudestStep);
    if (!(v >= quietest)) return kQuietestStep;  // zero and negative gains too
    if (v > loudest) return kLoudestStep;
    return static_cast<int>(40.0 * std::log10(static_cast<double>(v)));
}

// Truncates v into [least, most]; NaN gives least.
int Whole(float v, int least, int most) {
    if (!(v >= static_cast<float>(least))) return least;
    if (v > static_cast<float>(most)) return most;
    return static_cast<int>(v);
}

}  // namespace

// Half of step x is x/2 dB, and twice that is x again, exactly.
double StepGain(int step) { return DecibelGain(step * 0.5); }

std::string FormatLabel(const LabelText& label) {
    char text[32];
    if (label.IsInteger)
        std::snprintf(text, sizeof text, label.Format, label.Integer);
    else
        std::snprintf(text, sizeof text, label.Format, label.Number);
    return text;
}

SliderReading ReadSlider(SliderRule rule, int p) {
    switch (rule) {
    case SliderRule::Frequency: {
        const float value = static_cast<float>(p);
        return {value, Number("%g", value)};
    }
    case SliderRule::QWidth: {
        // The product of a small integer and a float is exact in double; rounded once.
        const float value = static_cast<float>(p * static_cast<double>(kQWidthStep));
        return {value, Number("%g", value)};
    }
    case SliderRule::BandGain: {
        const int step = kBandGainMirror - p;
        return {GainOfStep(step), Decibels(step)};
    }
    case SliderRule::OutGain:
        return {GainOfStep(p), Decibels(p)};
    case SliderRule::Dist: {
        const float value = static_cast<float>(kDistMirror - p);
        return {value, Number("%g", value)};
    }
    }
    return {0.0f, Integer(0)};
}

SliderSetting SetSlider(SliderRule rule, float v) {
    switch (rule) {
    case SliderRule::Frequency: {
        const int n = Whole(v, 100, 5900);
        return {n, Integer(n)};
    }
    case SliderRule::QWidth: {
        float q = v;
        if (!(v >= kQWidthLeast))
            q = kQWidthLeast;
        else if (v > kQWidthMost)
            q = kQWidthMost;
        // The label shows the clamped value itself, which may lie between two positions.
        return {static_cast<int>(static_cast<double>(q) * 10.0), Number("%g", q)};
    }
    case SliderRule::BandGain: {
        const int step = GainStep(v);
        return {kBandGainMirror - step, Decibels(step)};
    }
    case SliderRule::OutGain: {
        const int step = GainStep(v);
        return {step, Decibels(step)};
    }
    case SliderRule::Dist: {
        const int n = Whole(v, 1, 30);
        return {kDistMirror - n, Integer(n)};
    }
    }
    return {0, Integer(0)};
}

}  // namespace vemra
