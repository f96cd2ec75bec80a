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
