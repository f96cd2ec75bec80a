// The pass that joins the guessed filter (GuessedFilter.h) and the bracketed shaping
// (CurveBracket.h) over a buffer: the filter runs one group ahead of the shaping, so that the
// shaping of one group fills the time in which the filter recursion of the next waits on
// itself. Its bits are theirs, so the plain kernel's.
//
// Written once over the lane type D and compiled once per instruction set: KernelPass.cpp for
// SSE2 (two lanes; plain C++ vectors off x86), KernelPassAvx2.cpp for AVX2 (four lanes) and
// KernelPassAvx512.cpp for AVX-512 (eight lanes). Include only from those three files.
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

template <class Layout, Shaping kShaping, class D>
VEMRA_REALIGN_STACK PassCounts Run(const KernelSettings& s, FilterState& filter, float* samples,
                                   std::size_t n);

// The pass over `n` samples, D at a time: one instantiation of Run for each memory layout and
// each way of shaping.
template <class D>
PassCounts RunPass(const KernelSettings& s, FilterState& filter, float* samples, std::size_t n,
                   bool stereo) {
    const auto run = [&](auto layout) {
        typedef decltype(layout) Layout;
        if (s.low.kind == BandCurve::Identity && s.mid.kind == BandCurve::Identity &&
            s.high.kind == BandCurve::Identity)
            return Run<Layout, Shaping::AllIdentity, D>(s, filter, samples, n);
        return Run<Layout, Shaping::Curves, D>(s, filter, samples, n);
    };
    return stereo ? run(StereoLayout()) : run(MonoLayout());
}

template <class Layout, Shaping kShaping, class D>
VEMRA_REALIGN_STACK PassCounts Run(const KernelSettings& s, FilterState& filter, float* samples,
                                   std::size_t n) {
    constexpr int W = lanes::kWidthOf<D>;
    typename Layout::Memory memory = Layout::Load(filter);
    const FilterGuess guess = GuessFilter(s);
    BandGroup<W> ring[2];
    const std::size_t groups = (n + W - 1) / W;
    const auto countAt = [n](std::size_t at) { return n - at < std::size_t(W) ? int(n - at) : W; };

    PassCounts counts;
    // Filters group u into its ring entry; `whole`: the group is whole.
    const auto filterGroup = [&](std::size_t u, auto whole) __attribute__((always_inline)) {
        const std::size_t at = u * W;
        counts.retries += FilterGroup<Layout>(
            s, guess, samples + at, decltype(whole)::value ? W : countAt(at), memory, ring[u & 1]);
    };
    const auto shapeGroup = [&](std::size_t u, int used) __attribute__((always_inline)) {
        counts.fallbacks += ShapeGroup<kShaping, D>(s, ring[u & 1], samples + u * W, used);
    };
    if (groups > 0) filterGroup(0, std::false_type());
    // While the group after next exists, both groups at work are whole: their size is a
    // constant there, which takes every test of it out of the loop.
    std::size_t u = 0;
    for (; u + 2 < groups; ++u) {
        filterGroup(u + 1, std::true_type());
        shapeGroup(u, W);
    }
    for (; u < groups; ++u) {
        if (u + 1 < groups) filterGroup(u + 1, std::false_type());
        shapeGroup(u, countAt(u * W));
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
    const FilterGuess guess = GuessFilter(s);
    BandGroup<kGroupWidth> group;
    std::size_t retries = 0;
    std::size_t at = 0;
    for (; at + kGroupWidth <= n; at += kGroupWidth) {
        retries += FilterGroup<Layout>(s, guess, samples + at, kGroupWidth, memory, group);
        __asm__ volatile("" : : "m"(group));  // as if the shaping read them
    }
    if (at < n) retries += FilterGroup<Layout>(s, guess, samples + at, int(n - at), memory, group);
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
