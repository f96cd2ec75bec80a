// Which code processes a stream's buffers. Auto: the fast pass on the best instruction set this
// CPU has: AVX-512 (64-bit x86 only), then AVX2 with FMA, then SSE2 (plain C++ vectors off x86).
// Avx2 stops at AVX2, Baseline takes SSE2. Plain: no fast pass, the definition itself
// (PlainKernel.h), a sample at a time with pow for every band value, for the tests and the
// benchmark. All give the same bits.
// Portable: no Windows header.
#pragma once

namespace vemra {

enum class InstructionSet { Auto, Plain, Baseline, Avx2, Avx512 };

// [any thread] What a request runs on this CPU: Plain, Baseline, Avx2 or Avx512. The first call
// asks the CPU, behind a guarded static; later calls take no guard.
InstructionSet InstructionSetFor(InstructionSet requested);

}  // namespace vemra
