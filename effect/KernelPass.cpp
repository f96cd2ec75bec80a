#include "KernelPass.h"

#include "KernelPassLoop.h"

namespace vemra {

bool CpuHasAvx2() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

std::size_t RunKernelPassBaseline(const PassSettings& settings, FilterState& filter,
                                  float* samples, std::size_t n, bool stereo) {
    return pass::RunPass<lanes::Types<2>::Doubles>(settings, filter, samples, n, stereo);
}

void RunFilterOnly(const PassSettings& settings, FilterState& filter, const float* samples,
                   std::size_t n, bool stereo, ShapingIsa isa) {
#if defined(__i386__) || defined(__x86_64__)
    if (isa != ShapingIsa::Baseline && CpuHasAvx2())
        return RunFilterOnlyAvx2(settings, filter, samples, n, stereo);
#else
    (void)isa;
#endif
    typedef lanes::Types<2>::Doubles D;
    if (stereo)
        pass::FilterOnly<true, D>(settings, filter, samples, n);
    else
        pass::FilterOnly<false, D>(settings, filter, samples, n);
}

std::size_t RunKernelPass(const PassSettings& settings, FilterState& filter, float* samples,
                          std::size_t n, bool stereo, ShapingIsa isa) {
#if defined(__i386__) || defined(__x86_64__)
    if (isa != ShapingIsa::Baseline && CpuHasAvx2())
        return RunKernelPassAvx2(settings, filter, samples, n, stereo);
#else
    (void)isa;
#endif
    return RunKernelPassBaseline(settings, filter, samples, n, stereo);
}

}  // namespace vemra
