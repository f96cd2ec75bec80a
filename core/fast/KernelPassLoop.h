// The pass that joins the guessed filter (GuessedFilter.h) and the bracketed shaping
// (CurveBracket.h) over a buffer: the filter runs one shaping unit (a group, or two in a wide
// shaping) ahead of the shaping, so that the shaping of one unit fills the time in which the
// filter recursion of the next waits on itself. Its bits are theirs, so the plain kernel's.
//
// Written once over the lane type D and compiled once per instruction set: KernelPass.cpp for
// SSE2 (two lanes; plain C++ vectors off x86), KernelPassAvx2.cpp for AVX2 (four lanes) and
// KernelPassAvx512.cpp for AVX-512 (four lanes, eight in a wide shaping). Include only from
// those three files.
// Portable: no Windows header.
#pragma once

#include <cstddef>
#include <type_traits>

#include "CurveBracket.h"
#include "GuessedFilter.h"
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

// The lanes that a wide shaping takes at once: two of the filter's groups of four in one
// AVX-512 register of eight. That pays where a band takes 2^y of a logarithm
// (BandCurve::AnyPower): its shaping is a long chain of dependent operations, and two groups'
// chains in the operations of one leave the core room to overlap more of them. Elsewhere the
// wider shaping costs more than it saves, and the pass shapes at the filter's width.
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
using WideShapingLanes = typename WideShapingLanesOf<D>::type;

template <class Layout, Shaping kShaping, class ShapingLanes, class D>
VEMRA_REALIGN_STACK PassCounts Run(const KernelSettings& s, FilterState& filter, float* samples,
                                   std::size_t n);

// The pass over `n` samples, filtered D at a time: one instantiation of Run for each memory
// layout, each way of shaping and, where the pass has it, the wide shaping.
template <class D>
PassCounts RunPass(const KernelSettings& s, FilterState& filter, float* samples, std::size_t n,
                   bool stereo) {
    const auto run = [&](auto layout) {
        typedef decltype(layout) Layout;
        if (s.low.kind == BandCurve::Identity && s.mid.kind == BandCurve::Identity &&
            s.high.kind == BandCurve::Identity)
            return Run<Layout, Shaping::AllIdentity, D, D>(s, filter, samples, n);
        if constexpr (!std::is_same_v<WideShapingLanes<D>, D>) {
            if (s.low.kind == BandCurve::AnyPower || s.mid.kind == BandCurve::AnyPower ||
                s.high.kind == BandCurve::AnyPower)
                return Run<Layout, Shaping::Curves, WideShapingLanes<D>, D>(s, filter, samples, n);
        }
        return Run<Layout, Shaping::Curves, D, D>(s, filter, samples, n);
    };
    return stereo ? run(StereoLayout()) : run(MonoLayout());
}

// Run filters D at a time and shapes ShapingLanes at a time (D, or two groups of D).
template <class Layout, Shaping kShaping, class ShapingLanes, class D>
VEMRA_REALIGN_STACK PassCounts Run(const KernelSettings& s, FilterState& filter, float* samples,
                                   std::size_t n) {
    constexpr int kGroupWidth = lanes::kWidthOf<D>;              // samples filtered at once
    constexpr int kShapingWidth = lanes::kWidthOf<ShapingLanes>;  // samples shaped at once
    typedef typename Layout::template Order<kGroupWidth> Order;
    typename Layout::Memory memory = Layout::Load(filter);
    const typename Layout::Guess guess = Layout::GuessFor(GuessFilter(s));
    BandGroup<kShapingWidth> ring[2];
    const std::size_t units = (n + kShapingWidth - 1) / kShapingWidth;
    const auto countAt = [n](std::size_t at, int width) {
        return n - at < std::size_t(width) ? int(n - at) : width;
    };

    PassCounts counts;
    // Filters unit u's groups into its ring entry; `whole`: all of them are whole.
    const auto filterUnit = [&](std::size_t u, auto whole) __attribute__((always_inline)) {
        BandGroup<kShapingWidth>& bands = ring[u & 1];
        for (int k = 0; k < kShapingWidth / kGroupWidth; ++k) {
            const std::size_t at = u * kShapingWidth + std::size_t(k) * kGroupWidth;
            // The group's lanes: all of the entry's, or a part of them.
            BandSlice<kGroupWidth> slice = Slice<kGroupWidth>(bands, k * kGroupWidth);
            auto& g = [&]() -> auto& {
                if constexpr (kShapingWidth == kGroupWidth)
                    return bands;
                else
                    return slice;
            }();
            if (decltype(whole)::value || at + kGroupWidth <= n) {
                counts.retries +=
                    FilterGroup<Layout>(s, guess, samples + at, kGroupWidth, memory, g);
            } else if (at < n) {
                counts.retries += FilterGroup<Layout>(s, guess, samples + at,
                                                      countAt(at, kGroupWidth), memory, g);
            } else {  // past the end: zeros, which need no pow
                for (int j = 0; j < kGroupWidth; ++j) slice.h[j] = slice.b[j] = slice.l[j] = 0.0;
            }
        }
    };
    const auto shapeUnit = [&](std::size_t u, int used) __attribute__((always_inline)) {
        counts.fallbacks += ShapeGroup<kShaping, Order, ShapingLanes>(
            s, ring[u & 1], samples + u * kShapingWidth, used);
    };
    if (units > 0) filterUnit(0, std::false_type());
    // While the unit after next exists, both units at work are whole: their size is a constant
    // there, which takes every test of it out of the loop.
    std::size_t u = 0;
    for (; u + 2 < units; ++u) {
        filterUnit(u + 1, std::true_type());
        shapeUnit(u, kShapingWidth);
    }
    for (; u < units; ++u) {
        if (u + 1 < units) filterUnit(u + 1, std::false_type());
        shapeUnit(u, countAt(u * kShapingWidth, kShapingWidth));
    }
    Layout::Store(memory, filter);
    return counts;
}

// The filter part of Run alone, for the benchmark's floor.
template <class Layout, class D>
std::size_t FilterOnly(const KernelSettings& s, FilterState& filter, const float* samples,
                       std::size_t n) {
    constexpr int kGroupWidth = lanes::kWidthOf<D>;
    typename Layout::Memory memory = Layout::Load(filter);
    const typename Layout::Guess guess = Layout::GuessFor(GuessFilter(s));
    BandGroup<kGroupWidth> group;
    std::size_t retries = 0;
    std::size_t at = 0;
    for (; at + kGroupWidth <= n; at += kGroupWidth) {
        retries += FilterGroup<Layout>(s, guess, samples + at, kGroupWidth, memory, group);
        __asm__ volatile("" : : "m"(group));  // as if the shaping read them
    }
    if (at < n)
        retries += FilterGroup<Layout>(s, guess, samples + at, int(n - at), memory, group);
    Layout::Store(memory, filter);
    return retries;
}

template <class D>
std::size_t FilterOnlyPass(const KernelSettings& s, FilterState& filter, const float* samples,
                           std::size_t n, bool stereo) {
    return stereo ? FilterOnly<StereoLayout, D>(s, filter, samples, n)
                  : FilterOnly<MonoLayout, D>(s, filter, samples, n);
}

}  // namespace VEMRA_ISA_NAMESPACE
}  // namespace vemra::pass
