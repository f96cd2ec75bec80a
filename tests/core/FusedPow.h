// Our b^k as the AVX2 pass computes it, with fused multiply-adds (FusedPow.cpp): the bounds of
// FastPow.h must hold for it as for the baseline form. Call only where CpuHasAvx2AndFma().
// Portable: no Windows header.
#pragma once

#include <cstddef>

namespace vemra::test {

// q[i] = WholePower(b[i], k), n a multiple of 4.
void FusedWholePower(const double* b, std::size_t n, int k, double* q);

// y[i] = LogTimes(b[i], k), q[i] = Exp2(y[i]), n a multiple of 4.
void FusedAnyPower(const double* b, std::size_t n, double k, double* q, double* y);

}  // namespace vemra::test
