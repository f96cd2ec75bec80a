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
// Overflow. Rounded on the bits (lanes::RoundToFloatOnBits), a guess is never infinite or NaN:
// from floats and finite factors, four steps of this map stay far inside the doubles (a NaN
// Frequency or an infinite QWidth makes the factors NaN; such a buffer rounds by conversion).
// So where the plain step's memory overflows to infinity, its guess misses, and the retry
// restarts the memories as the plain kernel does. Rounded by conversion, a guess can overflow to
// the same infinity as the plain step; it then stays infinite or NaN to the group's end, and the
// group is taken again from its start.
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

// The filter's h, b and l of each sample of one vector group, in the group's lane order, for the
// shaping. The band values are formed from them there (float(l LowGain) and so on), where that
// takes one vector operation.
template <int W>
struct BandGroup {
    static constexpr int kLanes = W;
    double h[W], b[W], l[W];
};

// W lanes of a wider band group, from lane `first` on: the filter fills a group of its width,
// which a wide shaping takes together with the next (KernelPassLoop.h).
template <int W>
struct BandSlice {
    static constexpr int kLanes = W;
    double *h, *b, *l;
};

template <int W, int WG>
VEMRA_LANES_INLINE BandSlice<W> Slice(BandGroup<WG>& g, int first) {
    return BandSlice<W>{g.h + first, g.b + first, g.l + first};
}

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
template <class Layout, class Order, class G>
VEMRA_LANES_NOINLINE typename Layout::Memory Retry(const KernelSettings& s, const float* samples,
                                                   int count, typename Layout::Memory first,
                                                   G& g);

// Filters the first `count` samples of a group into g (the other lanes become zeros, which need
// no pow), going on from `memory` in the memory layout Layout (MonoLayout or StereoLayout,
// below): the recursion on guesses, then the plain step from every guess at once. Returns
// whether it had to retry.
template <class Layout, class G>
VEMRA_LANES_INLINE bool FilterGroup(const KernelSettings& s, const typename Layout::Guess& guess,
                                    const float* samples, int count,
                                    typename Layout::Memory& memory, G& g) {
    constexpr int W = G::kLanes;
    typedef typename lanes::Types<W>::Doubles D;
    typedef typename Layout::template Order<W> Order;
    const D x = Order::Arrange(LoadGroup<D>(samples, count));
    const typename Layout::template Inputs<D> inputs = Layout::InputsOf(guess, x);
    typename Layout::template Guesses<D> guesses;
    bool overflowed = false;  // only where rounded by conversion
    if (__builtin_expect(Layout::MayRoundOnBits(guess, memory), 1)) {
        guesses = Layout::template GuessGroup<true>(guess, inputs, count, memory);
    } else {
        guesses = Layout::template GuessGroup<false>(guess, inputs, count, memory);
        overflowed = !Layout::Finite(memory);
    }
    const GroupLanes<D> guessed = Layout::LanesOf(guesses);
    const int missed = KeepAndCompare(PlainStep(s, x, guessed.low, guessed.band), guessed.nextLow,
                                      guessed.nextBand, Order::Lanes((1 << count) - 1), g) |
                       int(overflowed);
    if (__builtin_expect(missed == 0, 1)) return false;
    memory = Retry<Layout, Order>(s, samples, count, Layout::First(guesses), g);
    return true;
}

// Where a group's samples sit in its lanes. Mono groups of four hold them in the order 0, 2, 1,
// 3: the order in which one 128-bit unpack takes the L or the B lanes out of two vectors of two
// guessed pairs [L, B] each (MonoLayout::SplitPairs), where the natural order takes three
// shuffles. The check works lane by lane and never sees the order; the group's input, the
// shaping's store and the per-sample paths (retries, fallbacks, partial groups) put it right. A
// shaping vector of eight lanes holds two such groups, each in that order. Stereo groups and
// groups of two keep the natural order.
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
    if (__builtin_expect(
            lanes::MaskBits(Mask<D>((a < kSmallest) | (b < kSmallest))) == 0, 1))
        return true;
    return lanes::MaskBits(Mask<D>(((a < kSmallest) & (a != 0.0)) |
                                   ((b < kSmallest) & (b != 0.0)))) == 0;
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

typedef lanes::Types<2>::Doubles Pair;      // a mono channel's [L, B]
typedef lanes::Types<2>::Doubles Channels;  // one memory of both stereo channels, [left, right]

// The two memory layouts. Each holds the memories as doubles, each the exact value of its float,
// and says how a group's guesses are made in it:
//   Memory, Guess      the memories, and the guess's factors as the layout multiplies them
//   Order<W>           the lane order of a group of W samples
//   Load, Store        the memories from and to the FilterState
//   GuessFor           the factors from the FilterGuess
//   MayRoundOnBits     whether the guesses from these memories may round on the bits
//   Finite             whether no memory overflowed
//   Inputs, InputsOf   the input's terms of a group's guessed steps
//   Guesses            one group's guessed memories, as the recursion leaves them: GuessGroup
//                      makes them and moves the memory on past the group, LanesOf puts them
//                      into the group's lanes, First gives the memories the group started from

// Mono: the channel's two memories side by side in one vector, [L, B], so that a guessed step
// is one vector step: [L', B'] = [lowFromLow, bandFromLow] L + [lowFromBand, bandFromBand] B +
// [lowFromInput, bandFromInput] x.
struct MonoLayout {
    static constexpr bool kStereo = false;
    struct Memory {
        Pair lowBand;
    };
    struct Guess {
        Pair fromLow, fromBand, fromInput;
        bool finite;
    };
    template <int W>
    using Order = LaneOrder<W == 4>;

    static VEMRA_LANES_INLINE Memory Load(const FilterState& filter) {
        return Memory{Pair{filter.LowMemory[0], filter.BandMemory[0]}};
    }
    static VEMRA_LANES_INLINE void Store(const Memory& memory, FilterState& filter) {
        filter.LowMemory[0] = float(memory.lowBand[0]);
        filter.BandMemory[0] = float(memory.lowBand[1]);
    }
    static VEMRA_LANES_INLINE Guess GuessFor(const FilterGuess& g) {
        return Guess{Pair{g.lowFromLow, g.bandFromLow}, Pair{g.lowFromBand, g.bandFromBand},
                     Pair{g.lowFromInput, g.bandFromInput}, g.finite};
    }
    static VEMRA_LANES_INLINE bool MayRoundOnBits(const Guess& g, const Memory& m) {
        return g.finite && NoneNearSubnormal(m.lowBand, m.lowBand);
    }
    static VEMRA_LANES_INLINE bool Finite(const Memory& m) {
        return lanes::MaskBits(FiniteLanes(m.lowBand)) == 3;
    }

    // Each sample's two input terms, [lowFromInput x, bandFromInput x], x in the group's lane
    // order.
    template <class D>
    struct Inputs {
        Pair pairs[lanes::kWidthOf<D>];
    };
    template <class D>
    static VEMRA_LANES_INLINE Inputs<D> InputsOf(const Guess& guess, D x) {
        Inputs<D> inputs;
        InputPairs(guess.fromInput[0] * x, guess.fromInput[1] * x, inputs.pairs);
        return inputs;
    }

    // m[k]: the memories that sample k starts from; m[k + 1] those it guesses for the next.
    template <class D>
    struct Guesses {
        Pair m[lanes::kWidthOf<D> + 1];
    };
    template <bool kOnBits, class D>
    static VEMRA_LANES_INLINE Guesses<D> GuessGroup(const Guess& guess, const Inputs<D>& inputs,
                                                    int count, Memory& memory) {
        constexpr int W = lanes::kWidthOf<D>;
        Guesses<D> r;
        r.m[0] = memory.lowBand;
        for (int k = 0; k < W; ++k) {
            const Pair m = r.m[k];
            const Pair next =
                guess.fromLow * __builtin_shufflevector(m, m, 0, 0) +
                lanes::MulAdd(guess.fromBand, __builtin_shufflevector(m, m, 1, 1), inputs.pairs[k]);
            r.m[k + 1] = k < count ? RoundGuess<kOnBits>(next) : m;
        }
        memory.lowBand = r.m[W];
        return r;
    }
    template <class D>
    static VEMRA_LANES_INLINE GroupLanes<D> LanesOf(const Guesses<D>& r) {
        GroupLanes<D> guessed;
        SplitPairs(r.m, guessed.low, guessed.band);
        SplitPairs(r.m + 1, guessed.nextLow, guessed.nextBand);
        return guessed;
    }
    template <class D>
    static VEMRA_LANES_INLINE Memory First(const Guesses<D>& r) {
        return Memory{r.m[0]};
    }

    template <class D>
    static VEMRA_LANES_INLINE void InputPairs(D low, D band, Pair (&pairs)[lanes::kWidthOf<D>]) {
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
    static VEMRA_LANES_INLINE void SplitPairs(const Pair* pairs, D& low, D& band) {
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
};

// Stereo: each memory of both channels in one vector, [left, right], so that a guessed step of
// a frame is one vector step per memory, the same operations on each lane.
struct StereoLayout {
    static constexpr bool kStereo = true;
    struct Memory {
        Channels low, band;
    };
    typedef FilterGuess Guess;
    template <int W>
    using Order = LaneOrder<false>;

    static VEMRA_LANES_INLINE Memory Load(const FilterState& filter) {
        return Memory{Channels{filter.LowMemory[0], filter.LowMemory[1]},
                      Channels{filter.BandMemory[0], filter.BandMemory[1]}};
    }
    static VEMRA_LANES_INLINE void Store(const Memory& memory, FilterState& filter) {
        for (int c = 0; c < 2; ++c) {
            filter.LowMemory[c] = float(memory.low[c]);
            filter.BandMemory[c] = float(memory.band[c]);
        }
    }
    static VEMRA_LANES_INLINE Guess GuessFor(const FilterGuess& g) { return g; }
    static VEMRA_LANES_INLINE bool MayRoundOnBits(const Guess& g, const Memory& m) {
        return g.finite && NoneNearSubnormal(m.low, m.band);
    }
    static VEMRA_LANES_INLINE bool Finite(const Memory& m) {
        return lanes::MaskBits(FiniteLanes(m.low) & FiniteLanes(m.band)) == 3;
    }

    // The input's two terms, lowFromInput x and bandFromInput x.
    template <class D>
    struct Inputs {
        D low, band;
    };
    template <class D>
    static VEMRA_LANES_INLINE Inputs<D> InputsOf(const Guess& g, D x) {
        return Inputs<D>{g.lowFromInput * x, g.bandFromInput * x};
    }

    // The memories each frame starts from, and those it guesses for the next.
    template <class D>
    struct Guesses {
        static constexpr int kFrames = lanes::kWidthOf<D> / 2;
        static_assert(lanes::kWidthOf<D> % 2 == 0, "a group holds whole stereo frames");
        Channels low[kFrames], band[kFrames], nextLow[kFrames], nextBand[kFrames];
    };
    // `count` is even.
    template <bool kOnBits, class D>
    static VEMRA_LANES_INLINE Guesses<D> GuessGroup(const Guess& g, const Inputs<D>& inputs,
                                                    int count, Memory& memory) {
        Guesses<D> r;
        Channels L = memory.low, B = memory.band;
        for (int k = 0; k < Guesses<D>::kFrames; ++k) {
            r.low[k] = L;
            r.band[k] = B;
            if (k < count / 2) {
                const Channels nextL =
                    g.lowFromLow * L +
                    lanes::MulAdd(Splat<Channels>(g.lowFromBand), B, Frame(inputs.low, k));
                const Channels nextB =
                    g.bandFromBand * B +
                    lanes::MulAdd(Splat<Channels>(g.bandFromLow), L, Frame(inputs.band, k));
                L = RoundGuess<kOnBits>(nextL);
                B = RoundGuess<kOnBits>(nextB);
            }
            r.nextLow[k] = L;
            r.nextBand[k] = B;
        }
        memory = Memory{L, B};
        return r;
    }
    template <class D>
    static VEMRA_LANES_INLINE GroupLanes<D> LanesOf(const Guesses<D>& r) {
        return GroupLanes<D>{JoinFrames<D>(r.low), JoinFrames<D>(r.band), JoinFrames<D>(r.nextLow),
                             JoinFrames<D>(r.nextBand)};
    }
    template <class D>
    static VEMRA_LANES_INLINE Memory First(const Guesses<D>& r) {
        return Memory{r.low[0], r.band[0]};
    }

    // Frame k's two lanes of a group.
    template <class D>
    static VEMRA_LANES_INLINE Channels Frame(D v, int k) {
        if constexpr (lanes::kWidthOf<D> == 2)
            return v;
        else
            return k == 0 ? __builtin_shufflevector(v, v, 0, 1)
                          : __builtin_shufflevector(v, v, 2, 3);
    }

    // A group's lanes from its frames' two, in registers.
    template <class D, int N>
    static VEMRA_LANES_INLINE D JoinFrames(const Channels (&frames)[N]) {
        if constexpr (N == 1)
            return frames[0];
        else
            return __builtin_shufflevector(frames[0], frames[1], 0, 1, 2, 3);
    }
};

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
    r.l = L + s.f * r.b;           // low memory updated last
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
    const int same = lanes::MaskBits(Mask<D>(((RawBits<D>)r.low == (RawBits<D>)low) &
                                             ((RawBits<D>)r.band == (RawBits<D>)band)));
    return ~same & used;
}

// A group whose guesses missed, filtered again by the plain step from its first memories;
// returns its last. Rare enough that the whole group goes again: the memories of the sample
// that missed first would have to be picked out of the registers by an index.
template <class Layout, class Order, class G>
VEMRA_LANES_NOINLINE typename Layout::Memory Retry(const KernelSettings& s, const float* samples,
                                                   int count, typename Layout::Memory first,
                                                   G& g) {
    FilterState filter{};
    Layout::Store(first, filter);
    for (int j = 0; j < count; ++j) {
        const int channel = Layout::kStereo ? j & 1 : 0;
        const int lane = Order::Lane(j);
        const plain::FilterParts parts =
            plain::FilterStep(s.params, s.coefficient, samples[j], filter.LowMemory[channel],
                              filter.BandMemory[channel]);
        g.h[lane] = parts.high;
        g.b[lane] = parts.band;
        g.l[lane] = parts.low;
    }
    return Layout::Load(filter);
}

}  // namespace VEMRA_ISA_NAMESPACE
}  // namespace vemra::pass
