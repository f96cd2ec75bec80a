// The halfband filters that take the band values up to the shapers' rate and their sum back
// down, one octave a stage. Each is a linear-phase FIR of 4M + 3 taps whose every other tap but
// the centre's is zero (a Kaiser-windowed sinc, the side taps scaled so the gain at 0 Hz is
// exactly 1): going up, the odd outputs are the input itself, delayed; going down, the centre
// tap meets the samples that the way up kept. Pass band to 20 kHz at 48 kHz within 0.0003 dB,
// stop band 90 dB down wherever a fold would land in the audible band (README-design.md).
// Every stage delays by 2M + 1 samples of its higher rate, up and down together by 2M + 1
// samples of its lower rate. The histories are rings written twice, so that each window is one
// run of memory; they are doubles, so nothing is rounded to float between the stages.
// Portable: no Windows header.
#pragma once

namespace vemra::alias {

// The side taps g_0 .. g_M of the stages: the first for the octave next to the stream's rate,
// whose transition band is the narrowest, the later ones shorter.
template <int M>
struct HalfbandTaps {
    static const double g[M + 1];
};

// The three stages' lengths, outermost first; their taps are in Halfband.cpp.
constexpr int kStage1 = 18, kStage2 = 7, kStage3 = 4;
template <>
const double HalfbandTaps<kStage1>::g[kStage1 + 1];
template <>
const double HalfbandTaps<kStage2>::g[kStage2 + 1];
template <>
const double HalfbandTaps<kStage3>::g[kStage3 + 1];

template <int M>
class HalfbandUp {
public:
    // [audio thread] One sample in, the two samples of the doubled rate out, in time order.
    void Push(double x, double& even, double& odd) {
        p_ = p_ == 0 ? kSize - 1 : p_ - 1;
        history_[p_] = history_[p_ + kSize] = x;
        const double* w = history_ + p_;  // w[j] is the input j samples ago
        double sum = 0;
        for (int i = 0; i <= M; ++i) sum += HalfbandTaps<M>::g[i] * (w[M - i] + w[M + 1 + i]);
        even = 2 * sum;
        odd = w[M];
    }
    void Reset() { *this = HalfbandUp(); }

private:
    static constexpr int kSize = 2 * M + 2;
    double history_[2 * kSize] = {};
    int p_ = 0;
};

template <int M>
class HalfbandDown {
public:
    // [audio thread] Two samples of the higher rate in, in time order; one sample out.
    double Push(double even, double odd) {
        e_ = e_ == 0 ? kEvenSize - 1 : e_ - 1;
        even_[e_] = even_[e_ + kEvenSize] = even;
        const double* we = even_ + e_;  // we[j]: the even sample j pairs ago
        const double* wo = odd_ + o_;   // wo[j]: the odd sample j + 1 pairs ago
        double sum = 0;
        for (int i = 0; i <= M; ++i) sum += HalfbandTaps<M>::g[i] * (we[M - i] + we[M + 1 + i]);
        const double y = sum + 0.5 * wo[M];
        o_ = o_ == 0 ? kOddSize - 1 : o_ - 1;
        odd_[o_] = odd_[o_ + kOddSize] = odd;
        return y;
    }
    void Reset() { *this = HalfbandDown(); }

private:
    static constexpr int kEvenSize = 2 * M + 2;
    static constexpr int kOddSize = M + 1;
    double even_[2 * kEvenSize] = {};
    double odd_[2 * kOddSize] = {};
    int e_ = 0, o_ = 0;
};

}  // namespace vemra::alias
