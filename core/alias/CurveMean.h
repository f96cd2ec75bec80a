// The power-curve shaper in double, and its mean over a step between two samples: first-order
// antiderivative anti-aliasing. The curve S(v) = sign(v) (1 - (1 - |v|)^k) within [-1, 1], +-1
// beyond, has the closed-form antiderivative
//     F(v) = |v| + ((1 - |v|)^(k+1) - 1) / (k + 1)   within [-1, 1],
//     F(v) = |v| - 1 / (k + 1)                        beyond (the clip's slope is 0, F's is 1),
// even in v, so the mean of S from x0 to x1 is (F(x1) - F(x0)) / (x1 - x0). Where the step is
// so short that the difference would be mostly rounding, the mean is S at the step's middle
// (the two agree there to the step's square); where both ends lie beyond the clip on one side
// it is that side's +-1 exactly. Exponents of 0 or below, or not finite, have no such F (it
// grows without bound towards the clip): their mean is S at the middle too, and S itself is
// held within [-1, 1] as the plain kernel holds it. The mean smooths the samples by half a
// step: the shaped signal lags by half a sample of the rate it runs at.
// Portable: no Windows header.
#pragma once

namespace vemra::alias {

// One band's curve for a run of samples, chosen once from its exponent k.
struct Curve {
    float k;
    bool hasMean;               // k > 0 and finite: F exists
    double kPlus1, overKPlus1;  // k + 1 and its reciprocal, a product being cheaper than a quotient
    int whole;                  // k when it is a whole number 1..64, for repeated squaring; else 0
};

// [audio thread] The curve for exponent k.
Curve CurveFor(float k);

// [audio thread] S(v), within [-1, 1] for any v and k, NaN to -1 as the plain kernel does.
double ShapeValue(const Curve& curve, double v);

// [audio thread] F(v), for a curve with hasMean.
double CurveIntegral(const Curve& curve, double v);

// The last sample of one band and its F under the exponent it was taken with, so that each
// new sample costs one F; a step in the exponent takes the old end's F again.
class CurveMean {
public:
    // [audio thread] The mean of S over the step from the last sample to v.
    double Next(const Curve& curve, double v);
    void Reset() { *this = CurveMean(); }

private:
    double last_ = 0, lastIntegral_ = 0;
    float lastK_ = 0;
    bool integralKnown_ = false;
};

}  // namespace vemra::alias
