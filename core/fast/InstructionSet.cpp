/*
 * Turns a requested instruction set into one that this CPU can run.
 */
#include "InstructionSet.h"

#include "KernelPass.h"

namespace vemra {

InstructionSet InstructionSetFor(InstructionSet requested) {
    if (requested == InstructionSet::Plain) return InstructionSet::Plain;
    if (requested == InstructionSet::Baseline || !CpuHasAvx2AndFma())
        return InstructionSet::Baseline;
    // Auto reaches this test too, so it takes AVX-512 where present.
    if (requested != InstructionSet::Avx2 && CpuHasAvx512()) return InstructionSet::Avx512;
    return InstructionSet::Avx2;
}

}  // namespace vemra
