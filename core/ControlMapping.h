// Each parameter's range and display rule, as the editor's sliders offer them (one slider a
// parameter): which parameter each slider edits, its range, and the two rules that tie a slider
// position to a parameter value and a label text; the page, the validator and the tests read
// them here. The forward rule turns the
// position a slider reports into the value written to the effect; the inverse rule turns the
// value the effect reports into a position and a label, clamping whatever it is given (NaN and
// both infinities included) into the slider's range.
// Portable: no Windows header. Values are floats; everything in between is double.
#pragma once

#include <string>

#include "EffectState.h"

namespace vemra {

// How a slider maps positions to values. The three band gains share one rule, and so do the
// three shaping exponents.
enum class SliderRule {
    Frequency,  // position is the frequency in Hz, 100 to 5900
    QWidth,     // position times the float nearest 0.1, 0.1 to 2
    BandGain,   // vertical: half-decibel step -144 - position, so the loudest is at the top
    OutGain,    // horizontal: half-decibel step = position
    Dist,       // vertical: exponent 31 - position, so the largest is at the top
};

// Index of a parameter in the record order of EffectState: kFrequency, kQWidth, ... kOutGain.
enum ParameterIndex {
#define VEMRA_PARAMETER_INDEX(Name, Default) k##Name,
    VEMRA_EFFECT_PARAMETERS(VEMRA_PARAMETER_INDEX)
#undef VEMRA_PARAMETER_INDEX
};

struct SliderRow {
    int SliderId;
    int LabelId;
    ParameterIndex Parameter;
    bool Vertical;  // vertical sliders send WM_VSCROLL, horizontal ones WM_HSCROLL
    int Minimum;
    int Maximum;
    SliderRule Rule;
};

// The sliders, one a parameter, in control id order, 1000 to 1008.
extern const SliderRow kSliders[kEffectParameterCount];

// The slider with this control id, or null.
const SliderRow* FindSlider(int sliderId);

// What a value label shows: one number and the format that prints it ("%g", "%d" or
// "%g dB"). The page hands these to its string formatting, so the number's type matters: a
// double for "%g", an int for "%d".
struct LabelText {
    const char* Format;
    bool IsInteger;
    double Number;  // when !IsInteger
    int Integer;    // when IsInteger
};

// The label printed with the C runtime's formatting, as the page shows it.
std::string FormatLabel(const LabelText& label);

// The forward rule: a position within the slider's range gives the value to write.
struct SliderReading {
    float Value;
    LabelText Label;
};
SliderReading ReadSlider(SliderRule rule, int position);

// The inverse rule: any value gives a position within the slider's range.
struct SliderSetting {
    int Position;
    LabelText Label;
};
SliderSetting SetSlider(SliderRule rule, float value);

// The linear gain of half-decibel step x, 10^(x/40), in double: the core's DecibelGain of x/2.
double StepGain(int step);

}  // namespace vemra
