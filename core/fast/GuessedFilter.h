// The filter recursion on guesses.
//
// The idea. The plain step (plain::FilterStep) waits on itself six operations deep (x - L, - qB,
// f h, B + f h, f b, L + f b) and then on the rounding of its memories to float: one chain with
// no room to overlap. The pass runs the recursion instead on a guess, the same step as one
// linear map of the memories and the input with the plain step's roundings left out
// (FilterGuess, two operations deep), and takes each sample through the plain step from its
// guessed memories afterwards, a vector group at a time and off the recursion.
//
// The bound. Every h, b, l and memory that leaves here is the plain step's, bit for bit. A guess
// misses about once in tens of millions of samples of music; its group is then filtered again
// by the plain step.
//
// Why the bits are the plain step's. The group's first memories are the plain kernel's. If the
// plain step from a sample's memories gives the next guessed memories, bit for bit, those are
// the plain kernel's as well; so where this holds for every sample of the group, every guess of
// it was right, and so are the h, b and l computed from them. Where it fails, the group is
// taken again from its first memories by the plain step itself (a retry).
//
// Overflow. Rounded on the bits (lanes::RoundToFloatOnBits), a guess made from right memories is
// finite: one step of this map from floats with finite factors stays far inside the doubles (a
// NaN Frequency or an infinite QWidth makes the factors NaN; such a buffer rounds by
// conversion). So where the plain step's memory overflows to infinity, the guess beside it is
// finite and misses, and the retry restarts the memories as the plain kernel does; whatever the
// guesses after a miss hold, the group is taken again. Rounded by conversion, a guess can
// overflow to the same infinity as the plain step; it then stays infinite or NaN to the group's
// end, and the group is taken again from its start.
//
// How often a guess misses. Rounded to float, the guess and the plain step differ only where
// the few units of the 53rd bit by which their doubles differ carry the value across a float
// rounding boundary: about one sample in tens of millions of music, more where the filter is
// unstable and its memories overflow (the plain step then starts afresh from zero, which no
// linear map guesses).
//
// Include only from KernelPassLoop.h. Portable: no Windows header.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstring>

#include "KernelSettings.h"
#include "Lanes.h"
#include "PlainKernel.h"

namespace vemra::pass {
inline namespace VEMRA_ISA_NAMESPACE {

using lanes::Mask;
using lanes::RawBits;
using lanes::Splat;

typedef lanes::Types<2>::Doubles Pair;  // one memory of the filter (FilterLayout, below)

// The filter's h, b and l of each sample of one vector group, in the group's lane order, for the
// shaping. The band values are formed from them there (float(l LowGain) and so on), where that
// takes one vector operation.
template <int W>
struct BandGroup {
    static constexpr int kLanes = W;
    double h[W], b[W], l[W];
};

// The guess: one step of the plain filter as a linear map of the memories L, B and the input x.
struct FilterGuess {
    double lowFromLow, lowFromBand, lowFromInput;     // l = L + f b, b as below
    double bandFromLow, bandFromBand, bandFromInput;  // b = B + f ((x - L) - q B)
    bool finite;  // every factor above; else no guess is rounded on the bits
};

inline FilterGuess GuessFilter(const KernelSettings& s) {
    const double f = s.f, q = s.qWidth;
    FilterGuess g{1 - f * f, f * (1 - f * q), f * f, -f, 1 - f * q, f, false};
    g.finite = std::isfinite(g.lowFromLow) && std::isfinite(g.lowFromBand) &&
               std::isfinite(g.lowFromInput) && std::isfinite(g.bandFromLow) &&
               std::isfinite(g.bandFromBand) && std::isfinite(g.bandFromInput);
    return g;
}

// For each lane of a group, the memories its sample starts from, and those guessed for the next.
template <class D>
struct GroupLanes {
    D low, band, nextLow, nextBand;
};

template <class D>
VEMRA_LANES_INLINE D LoadGroup(const float* samples, int count);
template <class D>
struct PlainResult;
template <class D>
VEMRA_LANES_INLINE PlainResult<D> PlainStep(const KernelSettings& s, D x, D L, D B);
template <class D, class G>
VEMRA_LANES_INLINE int KeepAndCompare(const PlainResult<D>& r, D low, D band, int used, G& g);
template <class Layout, class G>
VEMRA_LANES_NOINLINE typename Layout::Memory Retry(const KernelSettings& s, const float* samples,
                                                   int count, typename Layout::Memory first, G& g);
template <class Memory>
VEMRA_LANES_INLINE bool MayRoundOnBits(const FilterGuess& g, const Memory& m);
template <class Memory>
VEMRA_LANES_INLINE bool Finite(const Memory& m);
template <class Layout, bool kOnBits, class D>
VEMRA_LANES_INLINE GroupLanes<D> GuessGroup(const FilterGuess& g, D x, int count,
                                            typename Layout::Memory& memory);
template <class Layout, class D>
VEMRA_LANES_INLINE D StepLanes(const Pair* p);

// Filters the first `count` samples of a group into g (the other lanes become zeros, which need
// no pow), going on from `memory` in the memory layout Layout (MonoLayout or StereoLayout,
// below): the recursion on guesses, then the plain step from every guess at once. Returns
// whether it had to retry.
template <class Layout, class G>
VEMRA_LANES_INLINE bool FilterGroup(const KernelSettings& s, const FilterGuess& guess,
                                    const float* samples, int count,
                                    typename Layout::Memory& memory, G& g) {
    constexpr int W = G::kLanes;
    typedef typename lanes::Types<W>::Doubles D;
    const D x = LoadGroup<D>(samples, count);
    const typename Layout::Memory first = memory;
    GroupLanes<D> guessed;
    bool overflowed = false;  // only where rounded by conversion
    if (__builtin_expect(MayRoundOnBits(guess, memory), 1)) {
        guessed = GuessGroup<Layout, true>(guess, x, count, memory);
    } else {
        guessed = GuessGroup<Layout, false>(guess, x, count, memory);
        overflowed = !Finite(memory);
    }
    const int missed = KeepAndCompare(PlainStep(s, x, guessed.low, guessed.band), guessed.nextLow,
                                      guessed.nextBand, (1 << count) - 1, g) |
                       int(overflowed);
    if (__builtin_expect(missed == 0, 1)) return false;
    memory = Retry<Layout>(s, samples, count, first, g);
    return true;
}

// Lanes that hold a finite float (the doubles here are floats or beyond them).
template <class D>
VEMRA_LANES_INLINE Mask<D> FiniteLanes(D v) {
    return lanes::Abs(v) <= double(FLT_MAX);  // NaN is not
}

// Whether a group that starts from these memories may round its guesses on the bits: none of
// them is near the subnormal floats (zero is fine). Music's memories pass that close to zero
// so rarely that a miss there costs nothing to speak of; a decaying silence tail lives there.
constexpr double kSmallestMemoryRoundedOnBits = 0x1p-100;

// Whether no lane of the two is near the subnormal floats. Asked once per group: one compare
// where every memory is large, which music's nearly always are; zeros, from digital silence,
// take the second test.
template <class D>
VEMRA_LANES_INLINE bool NoneNearSubnormal(D first, D second) {
    constexpr double kSmallest = kSmallestMemoryRoundedOnBits;
    const D a = lanes::Abs(first), b = lanes::Abs(second);
    if (__builtin_expect(lanes::MaskBits(Mask<D>((a < kSmallest) | (b < kSmallest))) == 0, 1))
        return true;
    return lanes::MaskBits(
               Mask<D>(((a < kSmallest) & (a != 0.0)) | ((b < kSmallest) & (b != 0.0)))) == 0;
}

// A guessed memory rounded to float: on the bits where kOnBits (wrong for subnormal floats),
// else by the conversions.
template <bool kOnBits, class V>
VEMRA_LANES_INLINE V RoundGuess(V v) {
    if constexpr (kOnBits)
        return lanes::RoundToFloatOnBits(v);
    else
        return lanes::RoundToFloat(v);
}

// Each memory of the filter is held as a vector of two doubles, each the exact value of its
// float: both channels' in stereo, [left, right]; the channel's in both lanes in mono, so that
// a guessed step of either is the same two vector steps and needs no shuffle on the recursion:
//     L' = lowFromLow L + (lowFromBand B + lowFromInput x)
//     B' = bandFromBand B + (bandFromLow L + bandFromInput x)
// The layouts differ in the samples a step takes (a frame, or one sample), in where the
// memories come from and go to in the FilterState, and in how the steps' memories make a
// group's lanes.
template <int kChannels>
struct FilterLayout {
    static constexpr bool kStereo = kChannels == 2;
    struct Memory {
        Pair low, band;
    };

    static VEMRA_LANES_INLINE Memory Load(const FilterState& filter) {
        if constexpr (kStereo)
            return Memory{Pair{filter.LowMemory[0], filter.LowMemory[1]},
                          Pair{filter.BandMemory[0], filter.BandMemory[1]}};
        else
            return Memory{Splat<Pair>(filter.LowMemory[0]), Splat<Pair>(filter.BandMemory[0])};
    }
    static VEMRA_LANES_INLINE void Store(const Memory& memory, FilterState& filter) {
        for (int c = 0; c < kChannels; ++c) {
            filter.LowMemory[c] = float(memory.low[c]);
            filter.BandMemory[c] = float(memory.band[c]);
        }
    }
};
typedef FilterLayout<1> MonoLayout;
typedef FilterLayout<2> StereoLayout;

// Whether the guesses from these memories may round on the bits.
template <class Memory>
VEMRA_LANES_INLINE bool MayRoundOnBits(const FilterGuess& g, const Memory& m) {
    return g.finite && NoneNearSubnormal(m.low, m.band);
}

// Whether no memory overflowed.
template <class Memory>
VEMRA_LANES_INLINE bool Finite(const Memory& m) {
    return lanes::MaskBits(FiniteLanes(m.low) & FiniteLanes(m.band)) == 3;
}

// The guessed memories of a group of W samples x, the first `count` of them taken (a whole
// number of frames), in the group's lanes; `memory` moves on past the group.
template <class Layout, bool kOnBits, class D>
VEMRA_LANES_INLINE GroupLanes<D> GuessGroup(const FilterGuess& g, D x, int count,
                                            typename Layout::Memory& memory) {
    constexpr int W = lanes::kWidthOf<D>;
    constexpr int kChannels = Layout::kStereo ? 2 : 1;
    constexpr int kSteps = W / kChannels;
    static_assert(W % kChannels == 0, "a group holds whole frames");
    // The input's terms, a step's at a time, from memory (a load is cheaper than a shuffle).
    double lowInput[W], bandInput[W];
    const D lowTerms = g.lowFromInput * x, bandTerms = g.bandFromInput * x;
    std::memcpy(lowInput, &lowTerms, sizeof lowTerms);
    std::memcpy(bandInput, &bandTerms, sizeof bandTerms);
    Pair lows[kSteps + 1], bands[kSteps + 1];  // the memories each step starts from, and the last
    Pair L = memory.low, B = memory.band;
    for (int k = 0; k < kSteps; ++k) {
        lows[k] = L;
        bands[k] = B;
        if (k < count / kChannels) {
            Pair inLow, inBand;
            if constexpr (Layout::kStereo) {
                std::memcpy(&inLow, lowInput + 2 * k, sizeof inLow);
                std::memcpy(&inBand, bandInput + 2 * k, sizeof inBand);
            } else {
                inLow = Splat<Pair>(lowInput[k]);
                inBand = Splat<Pair>(bandInput[k]);
            }
            const Pair nextL =
                g.lowFromLow * L + lanes::MulAdd(Splat<Pair>(g.lowFromBand), B, inLow);
            const Pair nextB =
                g.bandFromBand * B + lanes::MulAdd(Splat<Pair>(g.bandFromLow), L, inBand);
            L = RoundGuess<kOnBits>(nextL);
            B = RoundGuess<kOnBits>(nextB);
        }
    }
    lows[kSteps] = L;
    bands[kSteps] = B;
    memory = typename Layout::Memory{L, B};
    return GroupLanes<D>{StepLanes<Layout, D>(lows), StepLanes<Layout, D>(bands),
                         StepLanes<Layout, D>(lows + 1), StepLanes<Layout, D>(bands + 1)};
}

// Pairs side by side, as one vector of W lanes: p[0] in lanes 0 and 1, p[1] in 2 and 3, ...
template <class D>
VEMRA_LANES_INLINE D JoinPairs(const Pair* p) {
    constexpr int W = lanes::kWidthOf<D>;
    if constexpr (W == 2) {
        return p[0];
#if VEMRA_LANES_X86 && defined(VEMRA_LANES_AVX512)
    } else if constexpr (W == 8) {
        // Three inserts, where the two halves' shuffles took three shuffles and as many moves.
        __m512d v = _mm512_castpd128_pd512((__m128d)p[0]);
        v = _mm512_insertf64x2(v, (__m128d)p[1], 1);
        v = _mm512_insertf64x2(v, (__m128d)p[2], 2);
        return (D)_mm512_insertf64x2(v, (__m128d)p[3], 3);
#endif
    } else {
        typedef typename lanes::Types<W / 2>::Doubles Half;
        const Half first = JoinPairs<Half>(p), second = JoinPairs<Half>(p + W / 4);
        if constexpr (W == 4)
            return __builtin_shufflevector(first, second, 0, 1, 2, 3);
        else
            return __builtin_shufflevector(first, second, 0, 1, 2, 3, 4, 5, 6, 7);
    }
}

// The memories of a group's steps, from p[0] on, as its lanes: in stereo each step's pair is a
// frame's two lanes; in mono each holds its sample's memory in both lanes, and two steps make a
// pair by a blend, which costs less than a shuffle.
template <class Layout, class D>
VEMRA_LANES_INLINE D StepLanes(const Pair* p) {
    constexpr int W = lanes::kWidthOf<D>;
    if constexpr (Layout::kStereo) {
        return JoinPairs<D>(p);
    } else {
        Pair pairs[W / 2];
        for (int i = 0; i < W / 2; ++i)
            pairs[i] = __builtin_shufflevector(p[2 * i], p[2 * i + 1], 0, 3);
        return JoinPairs<D>(pairs);
    }
}

// A group's samples as doubles, the first `count` of them (the rest zeros); a NaN or infinity
// from the host becomes 0, as in plain::FilterStep.
template <class D>
VEMRA_LANES_INLINE D LoadGroup(const float* samples, int count) {
    D x;
    if (__builtin_expect(count == lanes::kWidthOf<D>, 1)) {
        x = lanes::Load<D>(samples);
    } else {
        x = lanes::Splat<D>(0.0);
        for (int j = 0; j < count; ++j) x[j] = samples[j];
    }
    return lanes::ZeroOutside(x, FiniteLanes(x));
}

// plain::FilterStep on every lane of D at once, each from its own input and memories: its h, b
// and l, and the next memories rounded to float (infinite where they overflowed: those lanes
// miss their guess, and the retry restarts them). From finite floats every double here is
// finite, and none is NaN.
template <class D>
struct PlainResult {
    D h, b, l, low, band;
};

template <class D>
VEMRA_LANES_INLINE PlainResult<D> PlainStep(const KernelSettings& s, D x, D L, D B) {
    PlainResult<D> r;
    r.h = (x - L) - s.qWidth * B;  // high first, from the old L, B
    r.b = B + s.f * r.h;
    r.l = L + s.f * r.b;  // low memory updated last
    r.low = lanes::RoundToFloat(r.l);
    r.band = lanes::RoundToFloat(r.b);
    return r;
}

// The plain step's h, b and l into the group, zeros outside the `used` lanes (a mask); and the
// used lanes where its memories differ from the guessed `low` and `band`.
template <class D, class G>
VEMRA_LANES_INLINE int KeepAndCompare(const PlainResult<D>& r, D low, D band, int used, G& g) {
    constexpr int W = lanes::kWidthOf<D>;
    std::memcpy(g.h, &r.h, sizeof r.h);
    std::memcpy(g.b, &r.b, sizeof r.b);
    std::memcpy(g.l, &r.l, sizeof r.l);
    if (used != (1 << W) - 1) {
        for (int j = 0; j < W; ++j)
            if (!(used >> j & 1)) g.h[j] = g.b[j] = g.l[j] = 0.0;
    }
    const int same = lanes::MaskBits(
        Mask<D>(((RawBits<D>)r.low == (RawBits<D>)low) & ((RawBits<D>)r.band == (RawBits<D>)band)));
    return ~same & used;
}

// A group whose guesses missed, filtered again by the plain step from its first memories;
// returns its last. Rare enough that the whole group goes again: the memories of the sample
// that missed first would have to be picked out of the registers by an index.
template <class Layout, class G>
VEMRA_LANES_NOINLINE typename Layout::Memory Retry(const KernelSettings& s, const float* samples,
                                                   int count, typename Layout::Memory first, G& g) {
    FilterState filter{};
    Layout::Store(first, filter);
    for (int j = 0; j < count; ++j) {
        const int channel = Layout::kStereo ? j & 1 : 0;
        const plain::FilterParts parts =
            plain::FilterStep(s.params, s.coefficient, samples[j], filter.LowMemory[channel],
                              filter.BandMemory[channel]);
        g.h[j] = parts.high;
        g.b[j] = parts.band;
        g.l[j] = parts.low;
    }
    return Layout::Load(filter);
}

}  // namespace VEMRA_ISA_NAMESPACE
}  // namespace vemra::pass
