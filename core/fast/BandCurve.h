// How each band's shaping curve is evaluated for a whole buffer, chosen once from its exponent.
// Portable: no Windows header.
#pragma once

namespace vemra {

// One band's curve for a whole buffer, chosen once from its exponent k.
struct BandCurve {
    enum Kind {
        Identity,    // k = 1: pow(b, 1) is b exactly; bracketed as WholePower 1 with no slack
        Flat,        // k = 0: pow(b, 0) is 1
        WholePower,  // k = 2..64: repeated squaring, bracketed
        AnyPower,    // any other k > 0: 2^(k log2 b), bracketed
        PowOnly,     // k below 0, NaN or infinite, or nothing known of pow: pow itself, always
    };
    Kind kind;
    float exponent;
    int whole;         // WholePower: k; Identity: 1
    double logFactor;  // AnyPower: fastpow::LogFactor(k)
    double slack;      // bracket half-width R = q (slack + slackPerLog2 |k log2 b|)
    double slackPerLog2;
    // Near b = 1 (CurveBracket.h): the half-width, in units of 2^-53, of the doubles that pow may
    // answer around our 1 - b^k (FastPow.h's OneMinusPower, with its terms a_2, a_3, a_4 here),
    // or 0 where there is no such bracket.
    double nearOneWidth;
    double nearOneTerms[3];
};

// [audio thread] The curve for exponent k, in the fixed floating-point environment.
BandCurve ChooseBandCurve(float k);

}  // namespace vemra
