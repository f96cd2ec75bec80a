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

VEMRA_LANES_INLINE void FilterFrame(const PassSettings& s, const float* frame, Channels& L,
                                    Channels& B, double* h, double* b, double* l) {
    Channels x = lanes::Load<Channels>(frame);
    x = lanes::Keep(x, lanes::Abs(x) <= double(FLT_MAX));  // NaN or infinity: 0

    const Channels hh = (x - L) - s.qWidth * B;
    const Channels bb = B + s.f * hh;
    const Channels ll = L + s.f * bb;

    Channels newLow = lanes::RoundToFloat(ll);
    Channels newBand = lanes::RoundToFloat(bb);
    const Longs<Channels> finite =
        (lanes::Abs(newLow) <= double(FLT_MAX)) & (lanes::Abs(newBand) <= double(FLT_MAX));
    if (__builtin_expect(lanes::MaskBits(finite) != 3, 0)) {
        newLow = lanes::Keep(newLow, finite);
        newBand = lanes::Keep(newBand, finite);
    }
    L = newLow;
    B = newBand;
    std::memcpy(h, &hh, sizeof hh);
    std::memcpy(b, &bb, sizeof bb);
    std::memcpy(l, &ll, sizeof ll);
}

// Filters the first `count` samples of a group (the rest become zeros, which need no pow).
template <bool kStereo, int W>
VEMRA_LANES_INLINE void FilterGroup(const PassSettings& s, const float* samples, int count,
                                    double& monoLow, double& monoBand, Channels& low,
                                    Channels& band, BandGroup<W>& g) {
    if constexpr (kStereo) {
        for (int j = 0; j < W; j += 2) {
            if (j < count) {
                FilterFrame(s, samples + j, low, band, g.h + j, g.b + j, g.l + j);
            } else {
                g.h[j] = g.b[j] = g.l[j] = g.h[j + 1] = g.b[j + 1] = g.l[j + 1] = 0.0;
            }
        }
    } else {
        for (int j = 0; j < W; ++j) {
            if (j < count)
                FilterStep(s, samples[j], monoLow, monoBand, g.h[j], g.b[j], g.l[j]);
            else
                g.h[j] = g.b[j] = g.l[j] = 0.0;
        }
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

// A low or mid band's float(S): settled lanes, and the unsure ones added to `unsure`.
template <bool kIdentity, class D>
VEMRA_LANES_INLINE D SettledBand(const BandCurve& curve, D v, int& unsure) {
    if constexpr (kIdentity) {
        return lanes::FromQuad<D>(lanes::RoundToQuad(IdentityCurve(v)));
    } else {
        const CurveEnds<D> ends = BracketCurve(curve, v);
        const lanes::Quad first = lanes::RoundToQuad(ends.first);
        unsure |= ends.unsure | lanes::DifferentValues(first, lanes::RoundToQuad(ends.second));
        return lanes::NegateWhere(lanes::FromQuad<D>(first), ends.negative);
    }
}

// Shapes one group into `used` output samples; returns how many needed pow itself.
template <bool kLowIdentity, bool kMidIdentity, bool kHighIdentity, class D>
VEMRA_LANES_INLINE int ShapeGroup(const PassSettings& s, const BandGroup<lanes::kWidthOf<D>>& g,
                                  float* out, int used) {
    int unsure = 0;
    const D sum = SettledBand<kLowIdentity, D>(s.low, BandValues<D>(g.l, s.lowGain), unsure) +
                  SettledBand<kMidIdentity, D>(s.mid, BandValues<D>(g.b, s.midGain), unsure);
    const double gain = s.outGain;
    const D vHigh = BandValues<D>(g.h, s.highGain);
    lanes::Quad y;
    if constexpr (kHighIdentity) {
        y = lanes::RoundToQuad((sum + IdentityCurve(vHigh)) * gain);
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

// The whole pass over n samples: the filter runs one group ahead of the shaping.
template <bool kLowIdentity, bool kMidIdentity, bool kHighIdentity, bool kStereo, class D>
VEMRA_REALIGN_STACK std::size_t Run(const PassSettings& s, FilterState& filter, float* samples,
                                    std::size_t n) {
    constexpr int kWidth = lanes::kWidthOf<D>;
    static_assert(!kStereo || kWidth % 2 == 0, "a group holds whole stereo frames");
    double monoLow = filter.LowMemory[0], monoBand = filter.BandMemory[0];
    Channels low = {filter.LowMemory[0], filter.LowMemory[1]};
    Channels band = {filter.BandMemory[0], filter.BandMemory[1]};
    BandGroup<kWidth> ring[2];
    const std::size_t groups = (n + kWidth - 1) / kWidth;
    const auto countAt = [n](std::size_t g) {
        return n - g * kWidth < std::size_t(kWidth) ? int(n - g * kWidth) : kWidth;
    };

    std::size_t fallbacks = 0;
    if (groups > 0)
        FilterGroup<kStereo>(s, samples, countAt(0), monoLow, monoBand, low, band, ring[0]);
    for (std::size_t g = 0; g < groups; ++g) {
        if (g + 1 < groups)
            FilterGroup<kStereo>(s, samples + (g + 1) * kWidth, countAt(g + 1), monoLow, monoBand,
                                 low, band, ring[(g + 1) & 1]);
        fallbacks += ShapeGroup<kLowIdentity, kMidIdentity, kHighIdentity, D>(
            s, ring[g & 1], samples + g * kWidth, countAt(g));
    }

    if (kStereo) {
        filter.LowMemory[0] = float(low[0]);
        filter.LowMemory[1] = float(low[1]);
        filter.BandMemory[0] = float(band[0]);
        filter.BandMemory[1] = float(band[1]);
    } else {
        filter.LowMemory[0] = float(monoLow);
        filter.BandMemory[0] = float(monoBand);
    }
    return fallbacks;
}

// The filter part of Run alone.
template <bool kStereo, class D>
void FilterOnly(const PassSettings& s, FilterState& filter, const float* samples, std::size_t n) {
    constexpr int kWidth = lanes::kWidthOf<D>;
    double monoLow = filter.LowMemory[0], monoBand = filter.BandMemory[0];
    Channels low = {filter.LowMemory[0], filter.LowMemory[1]};
    Channels band = {filter.BandMemory[0], filter.BandMemory[1]};
    BandGroup<kWidth> group;
    for (std::size_t at = 0; at < n; at += kWidth) {
        const int count = n - at < std::size_t(kWidth) ? int(n - at) : kWidth;
        FilterGroup<kStereo>(s, samples + at, count, monoLow, monoBand, low, band, group);
        __asm__ volatile("" : : "m"(group));  // as if the shaping read them
    }
    filter.LowMemory[0] = float(kStereo ? low[0] : monoLow);
    filter.BandMemory[0] = float(kStereo ? band[0] : monoBand);
    filter.LowMemory[1] = float(low[1]);
    filter.BandMemory[1] = float(band[1]);
}

// One instantiation of Run for each choice of which bands are Identity, mono or stereo.
typedef std::size_t (*RunFunction)(const PassSettings&, FilterState&, float*, std::size_t);

template <class D, std::size_t... I>
struct RunTable {
    static constexpr RunFunction kRuns[] = {
        &Run<bool(I & 8), bool(I & 4), bool(I & 2), bool(I & 1), D>...};
};

template <class D, std::size_t... I>
RunTable<D, I...> MakeRunTable(std::index_sequence<I...>);

template <class D>
std::size_t RunPass(const PassSettings& s, FilterState& filter, float* samples, std::size_t n,
                    bool stereo) {
    using Table = decltype(MakeRunTable<D>(std::make_index_sequence<16>()));
    const unsigned index = (s.low.kind == BandCurve::Identity ? 8u : 0u) |
                           (s.mid.kind == BandCurve::Identity ? 4u : 0u) |
                           (s.high.kind == BandCurve::Identity ? 2u : 0u) | (stereo ? 1u : 0u);
    return Table::kRuns[index](s, filter, samples, n);
}

}  // namespace VEMRA_ISA_NAMESPACE
}  // namespace vemra::pass
