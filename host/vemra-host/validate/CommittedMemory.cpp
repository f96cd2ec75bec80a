/*
 * Adds up the regions that are both committed and private, from address zero upward, until
 * VirtualQuery stops answering.
 */
#include "CommittedMemory.h"

#include <windows.h>

namespace vemra::validate {

std::int64_t CommittedPrivateBytes() {
    // Other threads may allocate during the walk, so the sum is then only approximate.
    std::int64_t bytes = 0;
    MEMORY_BASIC_INFORMATION region;
    const char* at = nullptr;
    while (VirtualQuery(at, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            bytes += static_cast<std::int64_t>(region.RegionSize);
        // Counted from the region's base, not from the address asked about.
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= at) break;  // the top of the address space
        at = next;
    }
    return bytes;
}

}  // namespace vemra::validate
