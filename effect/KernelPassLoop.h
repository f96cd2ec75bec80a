// The kernel pass (KernelPass.h says what it does and why its bits are the plain loop's),
// written once over the lane type D and compiled once per instruction set: KernelPass.cpp for
// SSE2 (two lanes; plain C++ vectors off x86), KernelPassAvx2.cpp for AVX2 (four lanes) and
// KernelPassAvx512.cpp for AVX-512 (four lanes, eight in a wide shaping). Include only from
// those three files.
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
    static constexpr int kLanes = W;
    double h[W], b[W], l[W];
};

// W lanes of a wider band group, from lane `first` on: the filter fills a group of its width,
// which a wide shaping takes together with the next (Run).
template <int W>
struct BandSlice {
    static constexpr int kLanes = W;
    double *h, *b, *l;
};

template <int W, int WG>
VEMRA_LANES_INLINE BandSlice<W> Slice(BandGroup<WG>& g, int first) {
    return BandSlice<W>{g.h + first, g.b + first, g.l + first};
}

// Lanes that hold a finite float (the doubles here are floats or beyond them).
template <class D>
VEMRA_LANES_INLINE Longs<D> FiniteLanes(D v) {
    return lanes::Abs(v) <= double(FLT_MAX);  // NaN is not
}

// One filter step of one channel, as the plain loop has it. The memories are held as doubles,
// always the exact values of floats.
VEMRA_LANES_INLINE void FilterStep(const PassSettings& s, float x, double& L, double& B,
                                   double& h, double& b, double& l) {
    // A NaN or infinity from the host would click at full scale or poison the channel.
    if (!std::isfinite(x)) x = 0.0f;

    h = (double(x) - L) - s.qWidth * B;  // high first, from the old L, B
    b = B + s.f * h;
    l = L + s.f * b;                      // low memory updated last

    // Both memories rounded to float at once, in one vector. (Written as two scalar roundings,
    // GCC 12's basic-block vectorizer joined them into one vector and then left out the widening
    // back to double, so that a retried mono group went on from unrounded memories. The equality
    // tests caught it.)
    lanes::Types<2>::Doubles next = lanes::RoundToFloat(lanes::Types<2>::Doubles{l, b});
    // A memory that overflowed would never recover; start that channel's filter afresh.
    if (__builtin_expect(lanes::MaskBits(FiniteLanes(next)) != 3, 0))
        next = Splat<lanes::Types<2>::Doubles>(0.0);
    L = next[0];
    B = next[1];
}

// The same step for both channels of a stereo frame, as the two lanes of one vector: the
// same operations on each lane, so the same bits, in half the instructions.
typedef lanes::Types<2>::Doubles Channels;

// The plain step on every lane of D at once, each from its own input and memories: its h, b
// and l, and the next memories rounded to float, infinite where they overflowed (the caller
// restarts those, as above: RestartWhereOverflowed). From finite floats every double here is
// finite, and none is NaN.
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
    return r;
}

template <class D>
VEMRA_LANES_INLINE void RestartWhereOverflowed(D& low, D& band) {
    const Longs<D> finite = FiniteLanes(low) & FiniteLanes(band);
    low = lanes::Keep(low, finite);
    band = lanes::Keep(band, finite);
}

// A group's samples as doubles, the first `count` of them (the rest zeros); a NaN or infinity
// from the host becomes 0, as in FilterStep.
template <class D>
VEMRA_LANES_INLINE D LoadGroup(const float* samples, int count) {
    D x;
    if (__builtin_expect(count == lanes::kWidthOf<D>, 1)) {
        x = lanes::Load<D>(samples);
    } else {
        x = lanes::Splat<D>(0.0);
        for (int j = 0; j < count; ++j) x[j] = samples[j];
    }
    return lanes::Keep(x, FiniteLanes(x));
}

VEMRA_LANES_INLINE void FilterFrame(const PassSettings& s, const float* frame, Channels& L,
                                    Channels& B, double* h, double* b, double* l) {
    const PlainResult<Channels> r = PlainStep(s, LoadGroup<Channels>(frame, 2), L, B);
    L = r.low;
    B = r.band;
    RestartWhereOverflowed(L, B);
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
// it was right, and so are the h, b and l computed from them. Where it fails, the group is
// taken again from its first memories by the plain step itself (a retry).
//
// Overflow. Rounded on the bits (the quick rounding, below), a guess is never infinite or NaN:
// from floats and finite factors, four steps of this map stay far inside the doubles (a NaN
// Frequency or an infinite QWidth makes the factors NaN; such a buffer rounds by conversion).
// So where the plain step's memory overflows to infinity, its guess misses, and the retry
// restarts the memories as the plain loop does. Rounded by conversion, a guess can overflow to
// the same infinity as the plain step; it then stays infinite or NaN to the group's end, and the
// group is taken again from its start.
//
// How often a guess misses. Rounded to float, the guess and the plain step differ only where
// the few units of the 53rd bit by which their doubles differ carry the value across a float
// rounding boundary: about one sample in tens of millions of music, more where the filter is
// unstable and its memories overflow (the plain step then starts afresh from zero, which no
// linear map guesses).
struct FilterGuess {
    double lowFromLow, lowFromBand, lowFromInput;    // l = L + f b, b as below
    double bandFromLow, bandFromBand, bandFromInput; // b = B + f ((x - L) - q B)
    bool finite;  // every factor above; else no guess is rounded on the bits
};

inline FilterGuess GuessFilter(const PassSettings& s) {
    const double f = s.f, q = s.qWidth;
    FilterGuess g{1 - f * f, f * (1 - f * q), f * f, -f, 1 - f * q, f, false};
    g.finite = std::isfinite(g.lowFromLow) && std::isfinite(g.lowFromBand) &&
               std::isfinite(g.lowFromInput) && std::isfinite(g.bandFromLow) &&
               std::isfinite(g.bandFromBand) && std::isfinite(g.bandFromInput);
    return g;
}

// One guessed step of a stereo frame's two channels, from the input's two terms,
// lowFromInput x and bandFromInput x. kQuick: round on the bits (lanes::RoundToFloatQuickly),
// which is wrong for subnormal floats; else with the conversions.
template <bool kQuick>
VEMRA_LANES_INLINE void GuessStep(const FilterGuess& g, Channels lowInput, Channels bandInput,
                                  Channels& L, Channels& B) {
    using lanes::Splat;
    const Channels low =
        g.lowFromLow * L + lanes::MulAdd(Splat<Channels>(g.lowFromBand), B, lowInput);
    const Channels band =
        g.bandFromBand * B + lanes::MulAdd(Splat<Channels>(g.bandFromLow), L, bandInput);
    if constexpr (kQuick) {
        L = lanes::RoundToFloatQuickly(low);
        B = lanes::RoundToFloatQuickly(band);
    } else {
        L = lanes::RoundToFloat(low);
        B = lanes::RoundToFloat(band);
    }
}

// Whether a group that starts from these memories may round its guesses on the bits: none of
// them is near the subnormal floats (zero is fine). Music's memories pass that close to zero
// so rarely that a miss there costs nothing to speak of; a decaying silence tail lives there.
constexpr double kSmallestQuickMemory = 0x1p-100;

// Whether no lane of the two is near the subnormal floats. Asked once per group: one compare
// where every memory is large, which music's nearly always are; zeros, from digital silence,
// take the second test.
template <class D>
VEMRA_LANES_INLINE bool NoneNearSubnormal(D first, D second) {
    const D a = lanes::Abs(first), b = lanes::Abs(second);
    if (__builtin_expect(lanes::MaskBits(Longs<D>((a < kSmallestQuickMemory) |
                                                  (b < kSmallestQuickMemory))) == 0,
                         1))
        return true;
    return lanes::MaskBits(Longs<D>(((a < kSmallestQuickMemory) & (a != 0.0)) |
                                    ((b < kSmallestQuickMemory) & (b != 0.0)))) == 0;
}

VEMRA_LANES_INLINE bool QuickRoundingFits(const FilterGuess& g, Channels L, Channels B) {
    return g.finite && NoneNearSubnormal(L, B);
}

// Frame k's two lanes of a group.
template <class D>
VEMRA_LANES_INLINE Channels Frame(D v, int k) {
    if constexpr (lanes::kWidthOf<D> == 2)
        return v;
    else
        return k == 0 ? __builtin_shufflevector(v, v, 0, 1) : __builtin_shufflevector(v, v, 2, 3);
}

// A group's lanes from its frames' two, in registers.
template <class D, int N>
VEMRA_LANES_INLINE D JoinFrames(const Channels (&frames)[N]) {
    if constexpr (N == 1)
        return frames[0];
    else
        return __builtin_shufflevector(frames[0], frames[1], 0, 1, 2, 3);
}

// The plain step's h, b and l into the group, zeros outside the `used` lanes (a mask); and the
// used lanes where its memories differ from `low` and `band`.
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
    const int same = lanes::MaskBits(Longs<D>(((Words<D>)r.low == (Words<D>)low) &
                                              ((Words<D>)r.band == (Words<D>)band)));
    return ~same & used;
}

// Where a group's samples sit in its lanes. Mono groups of four hold them in the order 0, 2, 1,
// 3: the order in which one 128-bit unpack takes the L or the B lanes out of two vectors of two
// guessed pairs [L, B] each (SplitPairs), where the natural order takes three shuffles. The
// check works lane by lane and never sees the order; the group's input, the shaping's store
// and the per-sample paths (retries, fallbacks, partial groups) put it right. A shaping vector
// of eight lanes holds two such groups, each in that order. Stereo groups and groups of two
// keep the natural order.
template <bool kSwapped>
struct LaneOrder {
    // The lane of a sample, and the sample of a lane: the order is its own inverse.
    static constexpr int Lane(int sample) {
        const int within = sample & 3;
        return kSwapped && (within == 1 || within == 2) ? (sample & ~3) | (3 - within) : sample;
    }
    // A mask of samples as the mask of their lanes, and the other way round.
    static constexpr int Lanes(int samples) {
        return kSwapped ? (samples & 0x99) | (samples & 0x22) << 1 | (samples & 0x44) >> 1
                        : samples;
    }
    template <class V>
    static VEMRA_LANES_INLINE V Arrange(V v) {
        constexpr int kLanes = sizeof(V) / sizeof(v[0]);
        if constexpr (!kSwapped)
            return v;
        else if constexpr (kLanes == 4)
            return __builtin_shufflevector(v, v, 0, 2, 1, 3);
        else
            return __builtin_shufflevector(v, v, 0, 2, 1, 3, 4, 6, 5, 7);
    }
};

template <bool kStereo, int W>
using LaneOrderOf = LaneOrder<!kStereo && W == 4>;

// Mono: the channel's two memories side by side in one vector, [L, B], so that a guessed step
// is one vector step: [L', B'] = [lowFromLow, bandFromLow] L + [lowFromBand, bandFromBand] B +
// [lowFromInput, bandFromInput] x, each lane as GuessStep has it.
typedef lanes::Types<2>::Doubles Pair;

struct MonoMemory {
    Pair lowBand;
};

struct PairGuess {
    Pair fromLow, fromBand, fromInput;
    bool finite;
};

inline PairGuess GuessPairs(const FilterGuess& g) {
    return PairGuess{Pair{g.lowFromLow, g.bandFromLow}, Pair{g.lowFromBand, g.bandFromBand},
                     Pair{g.lowFromInput, g.bandFromInput}, g.finite};
}

template <bool kQuick>
VEMRA_LANES_INLINE Pair GuessPairStep(const PairGuess& g, Pair input, Pair m) {
    const Pair next = g.fromLow * __builtin_shufflevector(m, m, 0, 0) +
                      lanes::MulAdd(g.fromBand, __builtin_shufflevector(m, m, 1, 1), input);
    if constexpr (kQuick)
        return lanes::RoundToFloatQuickly(next);
    else
        return lanes::RoundToFloat(next);
}

VEMRA_LANES_INLINE bool QuickRoundingFits(const PairGuess& g, Pair m) {
    return g.finite && NoneNearSubnormal(m, m);
}

// Each sample's two input terms, [lowFromInput x, bandFromInput x], from the group's, which
// are in its lane order (two lanes: natural; four: 0, 2, 1, 3).
template <class D>
VEMRA_LANES_INLINE void InputPairs(D low, D band, Pair (&pairs)[lanes::kWidthOf<D>]) {
    if constexpr (lanes::kWidthOf<D> == 2) {
        pairs[0] = __builtin_shufflevector(low, band, 0, 2);
        pairs[1] = __builtin_shufflevector(low, band, 1, 3);
    } else {
        const D first = __builtin_shufflevector(low, band, 0, 4, 2, 6);   // samples 0 and 1
        const D second = __builtin_shufflevector(low, band, 1, 5, 3, 7);  // samples 2 and 3
        pairs[0] = __builtin_shufflevector(first, first, 0, 1);
        pairs[1] = __builtin_shufflevector(first, first, 2, 3);
        pairs[2] = __builtin_shufflevector(second, second, 0, 1);
        pairs[3] = __builtin_shufflevector(second, second, 2, 3);
    }
}

// The L and the B lanes of W successive pairs, as one group's lanes in its lane order.
template <class D>
VEMRA_LANES_INLINE void SplitPairs(const Pair* pairs, D& low, D& band) {
    if constexpr (lanes::kWidthOf<D> == 2) {
        low = __builtin_shufflevector(pairs[0], pairs[1], 0, 2);
        band = __builtin_shufflevector(pairs[0], pairs[1], 1, 3);
    } else {
        const D first = __builtin_shufflevector(pairs[0], pairs[1], 0, 1, 2, 3);
        const D second = __builtin_shufflevector(pairs[2], pairs[3], 0, 1, 2, 3);
        low = __builtin_shufflevector(first, second, 0, 4, 2, 6);
        band = __builtin_shufflevector(first, second, 1, 5, 3, 7);
    }
}

// A group whose guesses missed, taken again by the plain step from its first memories; returns
// its last. Rare enough (FilterGuess) that the whole group goes again: the memories of the
// sample that missed first would have to be picked out of the registers by an index.
template <class Order, class G>
VEMRA_LANES_NOINLINE MonoMemory RetryGroup(const PassSettings& s, const float* samples, int count,
                                           MonoMemory memory, G& g) {
    double L = memory.lowBand[0], B = memory.lowBand[1];
    for (int j = 0; j < count; ++j) {
        const int lane = Order::Lane(j);
        FilterStep(s, samples[j], L, B, g.h[lane], g.b[lane], g.l[lane]);
    }
    return MonoMemory{Pair{L, B}};
}

// Filters the first `count` samples of a mono group, as the stereo FilterGroup below does, with
// the group's lanes in LaneOrder.
template <class G>
VEMRA_LANES_INLINE bool FilterGroup(const PassSettings& s, const PairGuess& guess,
                                    const float* samples, int count, MonoMemory& memory, G& g) {
    constexpr int W = G::kLanes;
    typedef typename lanes::Types<W>::Doubles D;
    typedef LaneOrderOf<false, W> Order;
    const D x = Order::Arrange(LoadGroup<D>(samples, count));
    Pair inputs[W];
    InputPairs(guess.fromInput[0] * x, guess.fromInput[1] * x, inputs);

    // m[k]: the memories that sample k starts from; m[k + 1] those it guesses for the next.
    Pair m[W + 1];
    m[0] = memory.lowBand;
    bool overflowed = false;  // only where rounded by conversion
    const auto guessAll = [&](auto quick) {
        for (int k = 0; k < W; ++k)
            m[k + 1] =
                k < count ? GuessPairStep<decltype(quick)::value>(guess, inputs[k], m[k]) : m[k];
    };
    if (__builtin_expect(QuickRoundingFits(guess, m[0]), 1)) {
        guessAll(std::true_type());
    } else {
        guessAll(std::false_type());
        overflowed = lanes::MaskBits(FiniteLanes(m[W])) != 3;
    }
    memory.lowBand = m[W];

    D low, band, nextLow, nextBand;
    SplitPairs(m, low, band);
    SplitPairs(m + 1, nextLow, nextBand);
    const int missed = KeepAndCompare(PlainStep(s, x, low, band), nextLow, nextBand,
                                      Order::Lanes((1 << count) - 1), g) |
                       int(overflowed);
    if (__builtin_expect(missed == 0, 1)) return false;
    memory = RetryGroup<Order>(s, samples, count, MonoMemory{m[0]}, g);
    return true;
}

// Stereo: each memory of both channels in one vector, [left, right].
struct StereoMemory {
    Channels low, band;
};

// A stereo group taken again, `frames` frames of it, as the mono RetryGroup above.
template <class G>
VEMRA_LANES_NOINLINE StereoMemory RetryGroup(const PassSettings& s, const float* samples,
                                             int frames, StereoMemory memory, G& g) {
    for (int k = 0; k < frames; ++k)
        FilterFrame(s, samples + 2 * k, memory.low, memory.band, g.h + 2 * k, g.b + 2 * k,
                    g.l + 2 * k);
    return memory;
}

// Filters the first `count` samples of a stereo group (the rest become zeros, which need no
// pow): the recursion on guesses, then the plain step from them, as above. Returns whether it
// had to retry.
template <class G>
VEMRA_LANES_INLINE bool FilterGroup(const PassSettings& s, const FilterGuess& guess,
                                    const float* samples, int count, StereoMemory& memory, G& g) {
    constexpr int W = G::kLanes;
    typedef typename lanes::Types<W>::Doubles D;
    constexpr int kFrames = W / 2;
    const D x = LoadGroup<D>(samples, count);
    const D lowInput = guess.lowFromInput * x, bandInput = guess.bandFromInput * x;

    // The memories each frame starts from, and those it guesses for the next.
    Channels L = memory.low, B = memory.band;
    Channels low[kFrames], band[kFrames], nextLow[kFrames], nextBand[kFrames];
    const int frames = count / 2;
    const auto guessAll = [&](auto quick) {
        for (int k = 0; k < kFrames; ++k) {
            low[k] = L;
            band[k] = B;
            if (k < frames)
                GuessStep<decltype(quick)::value>(guess, Frame(lowInput, k), Frame(bandInput, k),
                                                  L, B);
            nextLow[k] = L;
            nextBand[k] = B;
        }
    };
    bool overflowed = false;  // only where rounded by conversion
    if (__builtin_expect(QuickRoundingFits(guess, L, B), 1)) {
        guessAll(std::true_type());
    } else {
        guessAll(std::false_type());
        overflowed = lanes::MaskBits(FiniteLanes(L) & FiniteLanes(B)) != 3;
    }
    memory.low = L;
    memory.band = B;

    // The plain step from every guess at once.
    const PlainResult<D> r = PlainStep(s, x, JoinFrames<D>(low), JoinFrames<D>(band));
    const int missed =
        KeepAndCompare(r, JoinFrames<D>(nextLow), JoinFrames<D>(nextBand), (1 << count) - 1, g) |
        int(overflowed);
    if (__builtin_expect(missed == 0, 1)) return false;
    memory = RetryGroup(s, samples, frames, StereoMemory{low[0], band[0]}, g);
    return true;
}

// The filter memories as the pass holds them: doubles, each the exact value of its float.
VEMRA_LANES_INLINE void LoadMemories(const FilterState& filter, MonoMemory& memory) {
    memory.lowBand = Pair{filter.LowMemory[0], filter.BandMemory[0]};
}
VEMRA_LANES_INLINE void LoadMemories(const FilterState& filter, StereoMemory& memory) {
    memory.low = Channels{filter.LowMemory[0], filter.LowMemory[1]};
    memory.band = Channels{filter.BandMemory[0], filter.BandMemory[1]};
}
VEMRA_LANES_INLINE void StoreMemories(const MonoMemory& memory, FilterState& filter) {
    filter.LowMemory[0] = float(memory.lowBand[0]);
    filter.BandMemory[0] = float(memory.lowBand[1]);
}
VEMRA_LANES_INLINE void StoreMemories(const StereoMemory& memory, FilterState& filter) {
    for (int c = 0; c < 2; ++c) {
        filter.LowMemory[c] = float(memory.low[c]);
        filter.BandMemory[c] = float(memory.band[c]);
    }
}

// The guess as each filter takes it.
VEMRA_LANES_INLINE PairGuess GuessFor(const PassSettings& s, const MonoMemory&) {
    return GuessPairs(GuessFilter(s));
}
VEMRA_LANES_INLINE FilterGuess GuessFor(const PassSettings& s, const StereoMemory&) {
    return GuessFilter(s);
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
// and S is -0 for v < 0, +0 otherwise (-0 included), as the processing always rounds to nearest
// (FixedFloatingPoint.h). Only the values between, rare in music, need the formula.
constexpr double kSmallestClampedValue = 0x1p-29;
constexpr double kLargestZeroedValue = 0x1p-54;

template <class D>
VEMRA_LANES_INLINE Longs<D> ValuesNeedingFormula(D v) {
    const D magnitude = lanes::Abs(v);
    return Longs<D>((magnitude < kSmallestClampedValue) & (magnitude > kLargestZeroedValue));
}

template <class D>
VEMRA_LANES_INLINE D ClampCurve(D v) {
    return lanes::AtMost(lanes::AtLeast(v, -1.0), 1.0);
}

// The identity curve where no lane needs the formula.
template <class D>
VEMRA_LANES_INLINE D QuickIdentityCurve(D v) {
    const Longs<D> clamped = !(lanes::Abs(v) < kSmallestClampedValue);  // NaN too
    const D zero = lanes::Keep(Splat<D>(-0.0), v < 0.0);                 // -0 for v < 0, else +0
    return clamped ? ClampCurve(v) : zero;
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
        const lanes::Rounded<D> first = lanes::RoundToQuad(ends.first);
        unsure |= ends.unsure | lanes::DifferentValues(first, lanes::RoundToQuad(ends.second));
        return lanes::NegateWhere(lanes::FromQuad<D>(first), ends.negative);
    }
}

// Shapes one group's band values (in the lane order Order) into `used` output samples; returns
// how many needed pow.
template <bool kLowIdentity, bool kMidIdentity, bool kHighIdentity, bool kQuick, class Order,
          class D>
VEMRA_LANES_INLINE int ShapeValues(const PassSettings& s, const BandGroup<lanes::kWidthOf<D>>& g,
                                   D vLow, D vMid, D vHigh, float* out, int used) {
    int unsure = 0;
    const D sum = SettledBand<kLowIdentity, kQuick, D>(s.low, vLow, unsure) +
                  SettledBand<kMidIdentity, kQuick, D>(s.mid, vMid, unsure);
    const double gain = s.outGain;
    lanes::Rounded<D> y;
    if constexpr (kHighIdentity) {
        const D sHigh = kQuick ? QuickIdentityCurve(vHigh) : IdentityCurve(vHigh);
        y = lanes::RoundToQuad((sum + sHigh) * gain);
    } else {
        const CurveEnds<D> high = BracketCurve(s.high, vHigh);
        y = lanes::RoundToQuad((sum + lanes::NegateWhere(high.first, high.negative)) * gain);
        const lanes::Rounded<D> other =
            lanes::RoundToQuad((sum + lanes::NegateWhere(high.second, high.negative)) * gain);
        unsure |= high.unsure | lanes::DifferentBits(y, other);
    }

    constexpr int kWidth = lanes::kWidthOf<D>;
    y = Order::Arrange(y);
    if (used == kWidth) {
        lanes::StoreQuad<D>(out, y);
    } else {
        for (int j = 0; j < used; ++j) out[j] = y[j];
    }
    unsure = Order::Lanes(unsure) & ((1 << used) - 1);  // of samples now
    if (unsure == 0) return 0;
    int fallbacks = 0;
    for (int j = 0; j < used; ++j) {
        if (!(unsure >> j & 1)) continue;
        const int lane = Order::Lane(j);
        out[j] = ShapeExactly(s, float(g.l[lane] * s.lowGain), float(g.b[lane] * s.midGain),
                              float(g.h[lane] * s.highGain));
        ++fallbacks;
    }
    return fallbacks;
}

// Shapes one group into `used` output samples; returns how many needed pow itself.
template <bool kLowIdentity, bool kMidIdentity, bool kHighIdentity, class Order, class D>
VEMRA_LANES_INLINE int ShapeGroup(const PassSettings& s, const BandGroup<lanes::kWidthOf<D>>& g,
                                  float* out, int used) {
    const D vLow = BandValues<D>(g.l, s.lowGain);
    const D vMid = BandValues<D>(g.b, s.midGain);
    const D vHigh = BandValues<D>(g.h, s.highGain);
    Longs<D> needFormula = {};
    if constexpr (kLowIdentity) needFormula |= ValuesNeedingFormula(vLow);
    if constexpr (kMidIdentity) needFormula |= ValuesNeedingFormula(vMid);
    if constexpr (kHighIdentity) needFormula |= ValuesNeedingFormula(vHigh);
    if (__builtin_expect(lanes::MaskBits(needFormula) == 0, 1))
        return ShapeValues<kLowIdentity, kMidIdentity, kHighIdentity, true, Order>(
            s, g, vLow, vMid, vHigh, out, used);
    return ShapeValues<kLowIdentity, kMidIdentity, kHighIdentity, false, Order>(
        s, g, vLow, vMid, vHigh, out, used);
}

// The lanes a wide shaping takes at once: the filter's, except in the AVX-512 pass, which
// shapes two of its groups of four in one register of eight. That pays where a band takes 2^y
// of a logarithm (BandCurve::AnyPower): its shaping is a long chain of dependent operations,
// and two groups' chains in the operations of one leave the core room to overlap more of them.
// Elsewhere the wider shaping costs more than it saves, and the pass keeps the filter's width.
template <class D>
struct WideShapingLanesOf {
    typedef D type;
};
#if defined(VEMRA_LANES_AVX512)
template <>
struct WideShapingLanesOf<lanes::Types<4>::Doubles> {
    typedef lanes::Types<8>::Doubles type;
};
#endif
template <class D>
constexpr bool kHasWideShaping = !std::is_same_v<typename WideShapingLanesOf<D>::type, D>;

// The whole pass over n samples: the filter runs one shaping unit (a group, or two where kWide)
// ahead of the shaping.
template <bool kLowIdentity, bool kMidIdentity, bool kHighIdentity, bool kStereo, bool kWide,
          class D>
VEMRA_REALIGN_STACK PassCounts Run(const PassSettings& s, FilterState& filter, float* samples,
                                   std::size_t n) {
    constexpr int kWidth = lanes::kWidthOf<D>;
    static_assert(!kStereo || kWidth % 2 == 0, "a group holds whole stereo frames");
    typedef std::conditional_t<kWide, typename WideShapingLanesOf<D>::type, D> DS;
    constexpr int kUnit = lanes::kWidthOf<DS>;  // samples shaped at once
    typedef LaneOrderOf<kStereo, kWidth> Order;
    std::conditional_t<kStereo, StereoMemory, MonoMemory> memory;
    LoadMemories(filter, memory);
    const auto guess = GuessFor(s, memory);
    BandGroup<kUnit> ring[2];
    const std::size_t units = (n + kUnit - 1) / kUnit;
    const auto countAt = [n](std::size_t at, int width) {
        return n - at < std::size_t(width) ? int(n - at) : width;
    };

    PassCounts counts;
    // Filters unit u's groups into its ring entry; kWhole: all of them are whole.
    const auto filterUnit = [&](std::size_t u, auto whole) __attribute__((always_inline)) {
        BandGroup<kUnit>& bands = ring[u & 1];
        for (int k = 0; k < kUnit / kWidth; ++k) {
            const std::size_t at = u * kUnit + std::size_t(k) * kWidth;
            // The group's lanes: all of the entry's, or a part of them.
            BandSlice<kWidth> slice = Slice<kWidth>(bands, k * kWidth);
            auto& g = [&]() -> auto& {
                if constexpr (kUnit == kWidth)
                    return bands;
                else
                    return slice;
            }();
            if (decltype(whole)::value || at + kWidth <= n) {
                counts.retries += FilterGroup(s, guess, samples + at, kWidth, memory, g);
            } else if (at < n) {
                counts.retries +=
                    FilterGroup(s, guess, samples + at, countAt(at, kWidth), memory, g);
            } else {  // past the end: zeros, which need no pow
                for (int j = 0; j < kWidth; ++j) slice.h[j] = slice.b[j] = slice.l[j] = 0.0;
            }
        }
    };
    const auto shapeUnit = [&](std::size_t u, int used) __attribute__((always_inline)) {
        counts.fallbacks += ShapeGroup<kLowIdentity, kMidIdentity, kHighIdentity, Order, DS>(
            s, ring[u & 1], samples + u * kUnit, used);
    };
    if (units > 0) filterUnit(0, std::false_type());
    // While the unit after next exists, both units at work are whole: their size is a constant
    // there, which takes every test of it out of the loop.
    std::size_t u = 0;
    for (; u + 2 < units; ++u) {
        filterUnit(u + 1, std::true_type());
        shapeUnit(u, kUnit);
    }
    for (; u < units; ++u) {
        if (u + 1 < units) filterUnit(u + 1, std::false_type());
        shapeUnit(u, countAt(u * kUnit, kUnit));
    }
    StoreMemories(memory, filter);
    return counts;
}

// The filter part of Run alone.
template <bool kStereo, class D>
std::size_t FilterOnly(const PassSettings& s, FilterState& filter, const float* samples,
                       std::size_t n) {
    constexpr int kWidth = lanes::kWidthOf<D>;
    std::conditional_t<kStereo, StereoMemory, MonoMemory> memory;
    LoadMemories(filter, memory);
    const auto guess = GuessFor(s, memory);
    BandGroup<kWidth> group;
    std::size_t retries = 0;
    std::size_t at = 0;
    for (; at + kWidth <= n; at += kWidth) {
        retries += FilterGroup(s, guess, samples + at, kWidth, memory, group);
        __asm__ volatile("" : : "m"(group));  // as if the shaping read them
    }
    if (at < n) retries += FilterGroup(s, guess, samples + at, int(n - at), memory, group);
    StoreMemories(memory, filter);
    return retries;
}

// FilterOnly for either layout.
template <class D>
std::size_t FilterOnlyPass(const PassSettings& s, FilterState& filter, const float* samples,
                           std::size_t n, bool stereo) {
    return stereo ? FilterOnly<true, D>(s, filter, samples, n)
                  : FilterOnly<false, D>(s, filter, samples, n);
}

// One instantiation of Run for each choice of which bands are Identity, mono or stereo, and,
// where the pass has it, whether the shaping is wide.
typedef PassCounts (*RunFunction)(const PassSettings&, FilterState&, float*, std::size_t);

template <class D, std::size_t... I>
struct RunTable {
    static constexpr RunFunction kRuns[] = {
        &Run<bool(I & 8), bool(I & 4), bool(I & 2), bool(I & 1),
             kHasWideShaping<D> && (I & 16), D>...};
};

template <class D, std::size_t... I>
RunTable<D, I...> MakeRunTable(std::index_sequence<I...>);

template <class D>
PassCounts RunPass(const PassSettings& s, FilterState& filter, float* samples, std::size_t n,
                    bool stereo) {
    using Table = decltype(MakeRunTable<D>(std::make_index_sequence<32>()));
    const bool wide = s.low.kind == BandCurve::AnyPower || s.mid.kind == BandCurve::AnyPower ||
                      s.high.kind == BandCurve::AnyPower;
    const unsigned index = (wide ? 16u : 0u) | (s.low.kind == BandCurve::Identity ? 8u : 0u) |
                           (s.mid.kind == BandCurve::Identity ? 4u : 0u) |
                           (s.high.kind == BandCurve::Identity ? 2u : 0u) | (stereo ? 1u : 0u);
    return Table::kRuns[index](s, filter, samples, n);
}

}  // namespace VEMRA_ISA_NAMESPACE
}  // namespace vemra::pass
