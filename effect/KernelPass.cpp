/*
 * Picks at run time which build of the kernel loop handles a buffer. On x86, a request other than
 * Baseline goes to the AVX2 build if the CPU has both features it needs; otherwise the two-lane
 * build runs. The full pass and the filter-only pass choose by the same test, and n counts
 * samples, not frames.
 */
#include "KernelPass.h"

#include "KernelPassLoop.h"

namespace vemra {

bool CpuHasAvx2AndFma() {
#if defined(__i386__) || defined(__x86_64__)
    // Asked once per process: every buffer asks.
    static const bool has = [] {
        __builtin_cpu_init();
        // AVX2 does not imply FMA, so both are asked for.
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return has;
#else
    return false;
#endif
}

PassCounts RunKernelPassBaseline(const PassSettings& settings, FilterState& filter,
                                 float* samples, std::size_t n, bool stereo) {
    return pass::RunPass<lanes::Types<2>::Doubles>(settings, filter, samples, n, stereo);
}

std::size_t RunFilterOnly(const PassSettings& settings, FilterState& filter,
                          const float* samples, std::size_t n, bool stereo, ShapingIsa isa) {
#if defined(__i386__) || defined(__x86_64__)
    if (isa != ShapingIsa::Baseline && CpuHasAvx2AndFma())
        return RunFilterOnlyAvx2(settings, filter, samples, n, stereo);
#else
    (void)isa;
#endif
    typedef lanes::Types<2>::Doubles D;
    // The channel layout becomes a template argument here, so it is chosen once per call rather
    // than tested for each sample.
    return stereo ? pass::FilterOnly<true, D>(settings, filter, samples, n)
                  : pass::FilterOnly<false, D>(settings, filter, samples, n);
}

PassCounts RunKernelPass(const PassSettings& settings, FilterState& filter, float* samples,
                         std::size_t n, bool stereo, ShapingIsa isa) {
#if defined(__i386__) || defined(__x86_64__)
    if (isa != ShapingIsa::Baseline && CpuHasAvx2AndFma())
        return RunKernelPassAvx2(settings, filter, samples, n, stereo);
#else
    (void)isa;
#endif
    return RunKernelPassBaseline(settings, filter, samples, n, stereo);
}

}  // namespace vemra
