// The kernel pass (KernelPass.h says what it does and why its bits are the plain loop's),
// written once over the lane type D and compiled once per instruction set: KernelPass.cpp for
// SSE2 (two lanes; plain C++ vectors off x86) and KernelPassAvx2.cpp for AVX2 (four lanes).
// Include only from those two files.
// Portable: no Windows header.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "FastPow.h"
#include "KernelPass.h"
#include "Lanes.h"

// A host may call us with the stack aligned to 4 bytes only; the pass realigns it for its
// vector spills.
#if defined(__i386__)
#define VEMRA_REALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define VEMRA_REALIGN_STACK
#endif

namespace vemra::pass {
inline namespace VEMRA_ISA_NAMESPACE {

using lanes::Longs;
using lanes::Splat;
using lanes::Words;

// The filter's h, b and l of each sample of one vector group. The band values are formed from
// them in the shaping (float(l LowGain) and so on), where that takes one vector operation.
template <int W>
struct BandGroup {
    double h[W], b[W], l[W];
};

// One filter step of one channel, as the plain loop has it. The memories are held as doubles,
// always the exact values of floats.
VEMRA_LANES_INLINE void FilterStep(const PassSettings& s, float x, double& L, double& B,
                                   double& h, double& b, double& l) {
    // A NaN or infinity from the host would click at full scale or poison the channel.
    if (!std::isfinite(x)) x = 0.0f;

    h = (double(x) - L) - s.qWidth * B;  // high first, from the old L, B
    b = B + s.f * h;
    l = L + s.f * b;                      // low memory updated last

    float newLow = float(l);
    float newBand = float(b);
    // A memory that overflowed would never recover; start that channel's filter afresh.
    if (__builtin_expect(!std::isfinite(newLow) || !std::isfinite(newBand), 0))
        newLow = newBand = 0.0f;
    L = newLow;
    B = newBand;
}

// The same step for both channels of a stereo frame, as the two lanes of one vector: the
// same operations on each lane, so the same bits, in half the instructions.
typedef lanes::Types<2>::Doubles Channels;

// The plain step on every lane of D at once, each from its own input and memories: its h, b
// and l, and the next memories (both 0 where either overflowed, as above).
template <class D>
struct PlainResult {
    D h, b, l, low, band;
};

template <class D>
VEMRA_LANES_INLINE PlainResult<D> PlainStep(const PassSettings& s, D x, D L, D B) {
    PlainResult<D> r;
    r.h = (x - L) - s.qWidth * B;
    r.b = B + s.f * r.h;
    r.l = L + s.f * r.b;
    r.low = lanes::RoundToFloat(r.l);
    r.band = lanes::RoundToFloat(r.b);
    const Longs<D> finite =
        (lanes::Abs(r.low) <= double(FLT_MAX)) & (lanes::Abs(r.band) <= double(FLT_MAX));
    r.low = lanes::Keep(r.low, finite);
    r.band = lanes::Keep(r.band, finite);
    return r;
}

VEMRA_LANES_INLINE void FilterFrame(const PassSettings& s, const float* frame, Channels& L,
                                    Channels& B, double* h, double* b, double* l) {
    Channels x = lanes::Load<Channels>(frame);
    x = lanes::Keep(x, lanes::Abs(x) <= double(FLT_MAX));  // NaN or infinity: 0
    const PlainResult<Channels> r = PlainStep(s, x, L, B);
    L = r.low;
    B = r.band;
    std::memcpy(h, &r.h, sizeof r.h);
    std::memcpy(b, &r.b, sizeof r.b);
    std::memcpy(l, &r.l, sizeof r.l);
}

// The plain step waits on itself six operations deep (x - L, - qB, f h, B + f h, f b,
// L + f b) and then on the rounding of its memories to float, one chain with no room to
// overlap. The pass does not run the recursion on it. It runs the recursion on a guess, the
// same step as one linear map of the memories and the input with the plain step's roundings
// left out (FilterGuess, two operations deep), and takes each sample through the plain step
// from its guessed memories afterwards, a vector group at a time and off the recursion.
//
// Why the bits are the plain loop's. The group's first memories are the plain loop's. If the
// plain step from a sample's memories gives the next guessed memories, bit for bit, those are
// the plain loop's as well; so where this holds for every sample of the group, every guess of
// it was right, and so are the h, b and l computed from them. Where it fails first, at sample
// j, the memories up to j were right, and so are the plain step's h, b, l and memories at j;
// the rest of the group is taken again from there by the plain step itself (a retry).
//
// How often a guess misses. Rounded to float, the guess and the plain step differ only where
// the few units of the 53rd bit by which their doubles differ carry the value across a float
// rounding boundary: about one sample in tens of millions of music, more where the filter is
// unstable and its memories overflow (the plain step then starts afresh from zero, which no
// linear map guesses).
struct FilterGuess {
    double lowFromLow, lowFromBand, lowFromInput;    // l = L + f b, b as below
    double bandFromLow, bandFromBand, bandFromInput; // b = B + f ((x - L) - q B)
};

inline FilterGuess GuessFilter(const PassSettings& s) {
    const double f = s.f, q = s.qWidth;
    return FilterGuess{1 - f * f, f * (1 - f * q), f * f, -f, 1 - f * q, f};
}

// One guessed step of one channel (S = double) or of a stereo frame's two (S = Channels),
// from the input's two terms, lowFromInput x and bandFromInput x.
template <class S>
VEMRA_LANES_INLINE void GuessStep(const FilterGuess& g, S lowInput, S bandInput, S& L, S& B) {
    using lanes::Broadcast;
    const S low = g.lowFromLow * L + lanes::MulAdd(Broadcast<S>(g.lowFromBand), B, lowInput);
    const S band = g.bandFromBand * B + lanes::MulAdd(Broadcast<S>(g.bandFromLow), L, bandInput);
    L = lanes::RoundToFloat(low);
    B = lanes::RoundToFloat(band);
}

// Step k's share of a group's lanes: one lane for mono, a frame's two for stereo.
template <class S, class D>
VEMRA_LANES_INLINE S Part(D v, int k) {
    if constexpr (std::is_same_v<S, double>) {
        return v[k];
    } else if constexpr (lanes::kWidthOf<D> == 2) {
        return v;
    } else {
        return k == 0 ? __builtin_shufflevector(v, v, 0, 1) : __builtin_shufflevector(v, v, 2, 3);
    }
}

// A group's lanes from its steps' shares, in registers.
template <class D, class S, std::size_t... I>
VEMRA_LANES_INLINE D JoinLanes(const S* parts, std::index_sequence<I...>) {
    return D{parts[I]...};
}
template <class D, class S, int N>
VEMRA_LANES_INLINE D Join(const S (&parts)[N]) {
    if constexpr (std::is_same_v<S, double>) {
        return JoinLanes<D>(parts, std::make_index_sequence<N>());
    } else if constexpr (N == 1) {
        return parts[0];
    } else {
        return __builtin_shufflevector(parts[0], parts[1], 0, 1, 2, 3);
    }
}

// Filters the first `count` samples of a group (the rest become zeros, which need no pow):
// the recursion on guesses, then the plain step from them, as above. S is the memory of one
// step (double for mono, Channels for a stereo frame), D a group's W lanes. Returns whether it
// had to retry.
template <class S, int W>
VEMRA_LANES_INLINE bool FilterGroup(const PassSettings& s, const FilterGuess& guess,
                                    const float* samples, int count, S& L, S& B,
                                    BandGroup<W>& g) {
    typedef typename lanes::Types<W>::Doubles D;
    constexpr int kPerStep = int(sizeof(S) / sizeof(double));
    constexpr int kSteps = W / kPerStep;

    D x;
    if (__builtin_expect(count == W, 1)) {
        x = lanes::Load<D>(samples);
    } else {
        x = lanes::Splat<D>(0.0);
        for (int j = 0; j < count; ++j) x[j] = samples[j];
    }
    x = lanes::Keep(x, lanes::Abs(x) <= double(FLT_MAX));  // NaN or infinity: 0
    const D lowInput = guess.lowFromInput * x, bandInput = guess.bandFromInput * x;

    // The memories each step starts from, and those it guesses for the next.
    S low[kSteps], band[kSteps], nextLow[kSteps], nextBand[kSteps];
    const int steps = count / kPerStep;
    for (int k = 0; k < kSteps; ++k) {
        low[k] = L;
        band[k] = B;
        if (k < steps)
            GuessStep(guess, Part<S>(lowInput, k), Part<S>(bandInput, k), L, B);
        nextLow[k] = L;
        nextBand[k] = B;
    }

    // The plain step from every guess at once.
    const PlainResult<D> r = PlainStep(s, x, Join<D>(low), Join<D>(band));
    std::memcpy(g.h, &r.h, sizeof r.h);
    std::memcpy(g.b, &r.b, sizeof r.b);
    std::memcpy(g.l, &r.l, sizeof r.l);
    for (int j = count; j < W; ++j) g.h[j] = g.b[j] = g.l[j] = 0.0;

    const int missed =
        lanes::MaskBits(Longs<D>(((Words<D>)r.low != (Words<D>)Join<D>(nextLow)) |
                                 ((Words<D>)r.band != (Words<D>)Join<D>(nextBand)))) &
        ((1 << count) - 1);
    if (__builtin_expect(missed == 0, 1)) return false;

    // The first step that missed was taken from right memories: its plain results stand, and
    // the plain step goes on from its memories.
    const int first = __builtin_ctz(unsigned(missed)) / kPerStep;
    std::memcpy(&L, &r.low[first * kPerStep], sizeof L);
    std::memcpy(&B, &r.band[first * kPerStep], sizeof B);
    for (int k = first + 1; k < steps && k < kSteps; ++k) {
        const int j = k * kPerStep;
        if constexpr (kPerStep == 1)
            FilterStep(s, samples[j], L, B, g.h[j], g.b[j], g.l[j]);
        else
            FilterFrame(s, samples + j, L, B, g.h + j, g.b + j, g.l + j);
    }
    return true;
}

// The filter memories as the pass holds them: doubles, each the exact value of its float.
VEMRA_LANES_INLINE void LoadMemories(const FilterState& filter, double& low, double& band) {
    low = filter.LowMemory[0];
    band = filter.BandMemory[0];
}
VEMRA_LANES_INLINE void LoadMemories(const FilterState& filter, Channels& low, Channels& band) {
    low = Channels{filter.LowMemory[0], filter.LowMemory[1]};
    band = Channels{filter.BandMemory[0], filter.BandMemory[1]};
}
VEMRA_LANES_INLINE void StoreMemories(double low, double band, FilterState& filter) {
    filter.LowMemory[0] = float(low);
    filter.BandMemory[0] = float(band);
}
VEMRA_LANES_INLINE void StoreMemories(Channels low, Channels band, FilterState& filter) {
    for (int c = 0; c < 2; ++c) {
        filter.LowMemory[c] = float(low[c]);
        filter.BandMemory[c] = float(band[c]);
    }
}

// The plain formula for one sample's shaping, with pow itself.
inline float ShapeExactly(const PassSettings& s, float low, float mid, float high) {
    const float sLow = float(Shape(low, s.low.exponent));
    const float sMid = float(Shape(mid, s.mid.exponent));
    const double sHigh = Shape(high, s.high.exponent);
    return float(((double(sLow) + double(sMid)) + sHigh) * double(s.outGain));
}

// k = 1: S = +-(1 - (1 - |v|)) clamped into [-1, 1] (NaN to -1) as Shape() does; beyond
// [-1, 1] (and for NaN) that is the same +-1 as the plain formula's clip. No bracket needed.
// `!(v >= 0)` is the plain formula's sign test, under which -0 counts as positive.
template <class D>
VEMRA_LANES_INLINE D IdentityCurve(D v) {
    const D s = lanes::NegateWhere(1.0 - (1.0 - lanes::Abs(v)), Longs<D>(!(v >= 0.0)));
    return lanes::AtMost(lanes::AtLeast(s, -1.0), 1.0);
}

// Where |v| >= 2^-29, and beyond [-1, 1] and for NaN, that is v itself clamped into [-1, 1]
// (NaN to -1), a float already: the float v has no bit below 2^-52 there, so 1 - |v| and
// 1 - (1 - |v|) are exact in every rounding mode, and beyond [-1, 1] both forms clip alike.
// Where |v| <= 2^-54, 1 - |v| rounds to 1 (2^-54 itself is a tie, which goes to the even 1)
// and S is -0 for v < 0, +0 otherwise (-0 included); the Identity curve is only chosen where
// SSE rounds to nearest (PlatformPowKeepsIdentity). Only the values between, rare in music,
// need the formula.
constexpr double kSmallestClampedValue = 0x1p-29;
constexpr double kLargestZeroedValue = 0x1p-54;

template <class D>
VEMRA_LANES_INLINE int ValuesNeedingFormula(D v) {
    const D magnitude = lanes::Abs(v);
    return lanes::MaskBits(
        Longs<D>((magnitude < kSmallestClampedValue) & (magnitude > kLargestZeroedValue)));
}

template <class D>
VEMRA_LANES_INLINE D ClampCurve(D v) {
    return lanes::AtMost(lanes::AtLeast(v, -1.0), 1.0);
}

// The identity curve where no lane needs the formula.
template <class D>
VEMRA_LANES_INLINE D QuickIdentityCurve(D v) {
    const Longs<D> clamped = !(lanes::Abs(v) < kSmallestClampedValue);  // NaN too
    return lanes::NegateWhere(lanes::Keep(ClampCurve(v), clamped), (v < 0.0) & ~clamped);
}

// For k > 0 (and k = 0), pow(b, k) lies in [0, 1], so S = +-(1 - p) needs no clamp: the ends
// are 1 - (q - R) and 1 - (q + R), unsigned, and the sign is applied where they are used.
// R is relative only. The bounds' absolute terms (2^-1020 at most) are covered by the margin in
// R wherever q >= 2^-900; below that, pow(b, k) is under 2^-899 as well, and 1 - p rounds to 1
// for it and at both ends alike.
template <class D>
struct CurveEnds {
    D first, second;   // 1 - p at the ends
    Longs<D> negative; // where S = -(1 - p)
    int unsure;        // lanes that no bracket settles
};

template <class D>
VEMRA_LANES_INLINE CurveEnds<D> BracketCurve(const BandCurve& curve, D v) {
    const D magnitude = lanes::Abs(v);
    const Longs<D> inRange = magnitude <= 1.0;  // NaN is not
    // Outside [-1, 1] the base is 0 and pow(0, k) = 0 (k > 0), so S = +-1 as the plain
    // formula's clip gives; a NaN takes the negative branch, -1, as there.
    const D b = lanes::Keep(1.0 - magnitude, inRange);

    D q, r;
    int unsure = 0;
    switch (curve.kind) {
    case BandCurve::WholePower:
        q = fastpow::WholePower(b, curve.whole);  // exactly 0 and 1 at b = 0 and 1
        r = q * curve.slack;
        break;
    case BandCurve::AnyPower: {
        // Exactly 1 at b = 1; at b = 0 too small to matter (fastpow::kSmallestAnyExponent).
        const D y = fastpow::LogTimes(b, double(curve.exponent), curve.logFactor);
        q = fastpow::Exp2(y);
        r = q * (curve.slack - curve.slackPerLog2 * y);
        break;
    }
    case BandCurve::Flat:  // pow(b, 0) = 1, b = 0 included
        q = lanes::Keep(Splat<D>(1.0), inRange);
        r = Splat<D>(0.0);
        break;
    default:  // PowOnly
        q = r = Splat<D>(0.0);
        unsure = lanes::MaskBits(inRange);
        break;
    }
    // Where q is exact, pow(1, k) = 1, so is the bracket.
    r = lanes::Keep(r, b != 1.0);
    return CurveEnds<D>{1.0 - (q - r), 1.0 - (q + r), Longs<D>(!(v >= 0.0)), unsure};
}

// A band's values, float(x gain), as the plain loop forms them.
template <class D>
VEMRA_LANES_INLINE D BandValues(const double* x, double gain) {
    D v;
    std::memcpy(&v, x, sizeof v);
    return lanes::RoundToFloat(v * gain);
}

// A low or mid band's float(S): settled lanes, and the unsure ones added to `unsure`. kQuick:
// no identity band's values need the formula.
template <bool kIdentity, bool kQuick, class D>
VEMRA_LANES_INLINE D SettledBand(const BandCurve& curve, D v, int& unsure) {
    if constexpr (kIdentity && kQuick) {
        return QuickIdentityCurve(v);
    } else if constexpr (kIdentity) {
        return lanes::FromQuad<D>(lanes::RoundToQuad(IdentityCurve(v)));
    } else {
        const CurveEnds<D> ends = BracketCurve(curve, v);
        const lanes::Quad first = lanes::RoundToQuad(ends.first);
        unsure |= ends.unsure | lanes::DifferentValues(first, lanes::RoundToQuad(ends.second));
        return lanes::NegateWhere(lanes::FromQuad<D>(first), ends.negative);
    }
}

// Shapes one group's band values into `used` output samples; returns how many needed pow.
template <bool kLowIdentity, bool kMidIdentity, bool kHighIdentity, bool kQuick, class D>
VEMRA_LANES_INLINE int ShapeValues(const PassSettings& s, const BandGroup<lanes::kWidthOf<D>>& g,
                                   D vLow, D vMid, D vHigh, float* out, int used) {
    int unsure = 0;
    const D sum = SettledBand<kLowIdentity, kQuick, D>(s.low, vLow, unsure) +
                  SettledBand<kMidIdentity, kQuick, D>(s.mid, vMid, unsure);
    const double gain = s.outGain;
    lanes::Quad y;
    if constexpr (kHighIdentity) {
        const D sHigh = kQuick ? QuickIdentityCurve(vHigh) : IdentityCurve(vHigh);
        y = lanes::RoundToQuad((sum + sHigh) * gain);
    } else {
        const CurveEnds<D> high = BracketCurve(s.high, vHigh);
        y = lanes::RoundToQuad((sum + lanes::NegateWhere(high.first, high.negative)) * gain);
        const lanes::Quad other =
            lanes::RoundToQuad((sum + lanes::NegateWhere(high.second, high.negative)) * gain);
        unsure |= high.unsure | lanes::DifferentBits(y, other);
    }

    constexpr int kWidth = lanes::kWidthOf<D>;
    if (used == kWidth) {
        lanes::StoreQuad<D>(out, y);
    } else {
        for (int j = 0; j < used; ++j) out[j] = y[j];
    }
    unsure &= (1 << used) - 1;
    if (unsure == 0) return 0;
    int fallbacks = 0;
    for (int j = 0; j < used; ++j) {
        if (!(unsure >> j & 1)) continue;
        out[j] = ShapeExactly(s, float(g.l[j] * s.lowGain), float(g.b[j] * s.midGain),
                              float(g.h[j] * s.highGain));
        ++fallbacks;
    }
    return fallbacks;
}

// Shapes one group into `used` output samples; returns how many needed pow itself.
template <bool kLowIdentity, bool kMidIdentity, bool kHighIdentity, class D>
VEMRA_LANES_INLINE int ShapeGroup(const PassSettings& s, const BandGroup<lanes::kWidthOf<D>>& g,
                                  float* out, int used) {
    const D vLow = BandValues<D>(g.l, s.lowGain);
    const D vMid = BandValues<D>(g.b, s.midGain);
    const D vHigh = BandValues<D>(g.h, s.highGain);
    int needFormula = 0;
    if constexpr (kLowIdentity) needFormula |= ValuesNeedingFormula(vLow);
    if constexpr (kMidIdentity) needFormula |= ValuesNeedingFormula(vMid);
    if constexpr (kHighIdentity) needFormula |= ValuesNeedingFormula(vHigh);
    if (__builtin_expect(needFormula == 0, 1))
        return ShapeValues<kLowIdentity, kMidIdentity, kHighIdentity, true>(s, g, vLow, vMid, vHigh,
                                                                           out, used);
    return ShapeValues<kLowIdentity, kMidIdentity, kHighIdentity, false>(s, g, vLow, vMid, vHigh,
                                                                        out, used);
}

// The whole pass over n samples: the filter runs one group ahead of the shaping.
template <bool kLowIdentity, bool kMidIdentity, bool kHighIdentity, bool kStereo, class D>
VEMRA_REALIGN_STACK PassCounts Run(const PassSettings& s, FilterState& filter, float* samples,
                                   std::size_t n) {
    constexpr int kWidth = lanes::kWidthOf<D>;
    static_assert(!kStereo || kWidth % 2 == 0, "a group holds whole stereo frames");
    typedef std::conditional_t<kStereo, Channels, double> Memory;
    Memory low, band;
    LoadMemories(filter, low, band);
    const FilterGuess guess = GuessFilter(s);
    BandGroup<kWidth> ring[2];
    const std::size_t groups = (n + kWidth - 1) / kWidth;
    const auto countAt = [n](std::size_t g) {
        return n - g * kWidth < std::size_t(kWidth) ? int(n - g * kWidth) : kWidth;
    };

    PassCounts counts;
    if (groups > 0)
        counts.retries += FilterGroup(s, guess, samples, countAt(0), low, band, ring[0]);
    for (std::size_t g = 0; g < groups; ++g) {
        if (g + 1 < groups)
            counts.retries += FilterGroup(s, guess, samples + (g + 1) * kWidth, countAt(g + 1),
                                          low, band, ring[(g + 1) & 1]);
        counts.fallbacks += ShapeGroup<kLowIdentity, kMidIdentity, kHighIdentity, D>(
            s, ring[g & 1], samples + g * kWidth, countAt(g));
    }
    StoreMemories(low, band, filter);
    return counts;
}

// The filter part of Run alone.
template <bool kStereo, class D>
std::size_t FilterOnly(const PassSettings& s, FilterState& filter, const float* samples,
                       std::size_t n) {
    constexpr int kWidth = lanes::kWidthOf<D>;
    typedef std::conditional_t<kStereo, Channels, double> Memory;
    Memory low, band;
    LoadMemories(filter, low, band);
    const FilterGuess guess = GuessFilter(s);
    BandGroup<kWidth> group;
    std::size_t retries = 0;
    for (std::size_t at = 0; at < n; at += kWidth) {
        const int count = n - at < std::size_t(kWidth) ? int(n - at) : kWidth;
        retries += FilterGroup(s, guess, samples + at, count, low, band, group);
        __asm__ volatile("" : : "m"(group));  // as if the shaping read them
    }
    StoreMemories(low, band, filter);
    return retries;
}

// One instantiation of Run for each choice of which bands are Identity, mono or stereo.
typedef PassCounts (*RunFunction)(const PassSettings&, FilterState&, float*, std::size_t);

template <class D, std::size_t... I>
struct RunTable {
    static constexpr RunFunction kRuns[] = {
        &Run<bool(I & 8), bool(I & 4), bool(I & 2), bool(I & 1), D>...};
};

template <class D, std::size_t... I>
RunTable<D, I...> MakeRunTable(std::index_sequence<I...>);

template <class D>
PassCounts RunPass(const PassSettings& s, FilterState& filter, float* samples, std::size_t n,
                    bool stereo) {
    using Table = decltype(MakeRunTable<D>(std::make_index_sequence<16>()));
    const unsigned index = (s.low.kind == BandCurve::Identity ? 8u : 0u) |
                           (s.mid.kind == BandCurve::Identity ? 4u : 0u) |
                           (s.high.kind == BandCurve::Identity ? 2u : 0u) | (stereo ? 1u : 0u);
    return Table::kRuns[index](s, filter, samples, n);
}

}  // namespace VEMRA_ISA_NAMESPACE
}  // namespace vemra::pass
