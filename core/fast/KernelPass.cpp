/*
 * Asks the CPU which vector extensions it has and sends a buffer to the pass compiled for the
 * chosen set. Both entry points switch on the instruction set and hand the filter state and
 * samples on unchanged; the two-lane baseline pass is instantiated here. The CPU's answers stay in
 * function statics, so later calls only read them.
 */
#include "KernelPass.h"

#include "KernelPassLoop.h"

namespace vemra {

bool CpuHasAvx2AndFma() {
#if defined(__i386__) || defined(__x86_64__)
    // Asked once per process: every buffer asks.
    static const bool has = [] {
        // Matters if the first call comes from a static initializer, before the runtime has filled
        // in its CPU data.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return has;
#else
    return false;
#endif
}

bool CpuHasAvx512() {
#if defined(__x86_64__)
    // The runtime's answer covers the operating system too: it saves the AVX-512 registers.
    static const bool has = [] {
        __builtin_cpu_init();
        return CpuHasAvx2AndFma() && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512bw");
    }();
    return has;
#else
    return false;
#endif
}

PassCounts RunKernelPass(const KernelSettings& settings, FilterState& filter, float* samples,
                         std::size_t n, bool stereo, InstructionSet kernel) {
    switch (kernel) {
#if defined(__x86_64__)
    case InstructionSet::Avx512:
        return RunKernelPassAvx512(settings, filter, samples, n, stereo);
#endif
#if defined(__i386__) || defined(__x86_64__)
    case InstructionSet::Avx2:
        return RunKernelPassAvx2(settings, filter, samples, n, stereo);
#endif
    // Auto and Plain would land here as well, so the caller resolves its request with
    // InstructionSetFor first.
    default:
        return RunKernelPassBaseline(settings, filter, samples, n, stereo);
    }
}

std::size_t RunFilterOnly(const KernelSettings& settings, FilterState& filter, const float* samples,
                          std::size_t n, bool stereo, InstructionSet kernel) {
    // Resolves the request itself, unlike RunKernelPass, so Auto may be passed; Plain runs the
    // baseline filter.
    switch (InstructionSetFor(kernel)) {
#if defined(__x86_64__)
    case InstructionSet::Avx512:
        return RunFilterOnlyAvx512(settings, filter, samples, n, stereo);
#endif
#if defined(__i386__) || defined(__x86_64__)
    case InstructionSet::Avx2:
        return RunFilterOnlyAvx2(settings, filter, samples, n, stereo);
#endif
    default:
        return RunFilterOnlyBaseline(settings, filter, samples, n, stereo);
    }
}

PassCounts RunKernelPassBaseline(const KernelSettings& settings, FilterState& filter,
                                 float* samples, std::size_t n, bool stereo) {
    // With two lanes a group is two mono samples or one stereo frame.
    return pass::RunPass<lanes::Types<2>::Doubles>(settings, filter, samples, n, stereo);
}

std::size_t RunFilterOnlyBaseline(const KernelSettings& settings, FilterState& filter,
                                  const float* samples, std::size_t n, bool stereo) {
    return pass::FilterOnlyPass<lanes::Types<2>::Doubles>(settings, filter, samples, n, stereo);
}

}  // namespace vemra
