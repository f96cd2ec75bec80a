/*
 * Takes a snapshot of what the process holds: busy heap blocks, open handles, a probed TLS index
 * and private bytes. MeasureProcess gathers them in one pass, with CountHandles and ProbeTlsSlot
 * supplying two of the figures.
 */
#include "ProcessFigures.h"

#include <windows.h>
#include <psapi.h>

#include <vector>

namespace vemra::validate {

namespace {

// The system handle table as NtQuerySystemInformation class 16 gives it (32-bit layout).
struct HandleEntry {
    ULONG ProcessId;
    UCHAR ObjectType;
    UCHAR Flags;
    USHORT Handle;
    PVOID Object;
    ACCESS_MASK Access;
};
// Handles is declared with one entry but runs on for Count entries in the buffer.
struct HandleTable {
    ULONG Count;
    HandleEntry Handles[1];
};

using NtQuerySystemInformationFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
constexpr ULONG kSystemHandleInformation = 16;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

}  // namespace

// Returns -1 if the query is unavailable, fails or never fits, so callers must tell that from a
// count.
std::int64_t CountHandles() {
    auto query = reinterpret_cast<NtQuerySystemInformationFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return -1;
    std::vector<char> buffer(1 << 16);
    for (int tries = 0; tries < 12; ++tries) {
        ULONG needed = 0;
        const LONG status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == kInfoLengthMismatch) {
            // At least doubles, 65536 to 131072 bytes for instance; the extra 4096 leaves room for
            // handles opened before the next try.
            buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
            continue;
        }
        if (status < 0) return -1;
        const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
        const ULONG self = GetCurrentProcessId();
        std::int64_t count = 0;
        // The table covers the whole system, so entries of other processes are skipped.
        for (ULONG i = 0; i < table->Count; ++i)
            if (table->Handles[i].ProcessId == self) ++count;
        return count;
    }
    return -1;
}

// The slot is freed at once, so probing keeps none; the index shows which slot was free.
std::int64_t ProbeTlsSlot() {
    const DWORD slot = TlsAlloc();
    if (slot == TLS_OUT_OF_INDEXES) return -1;
    TlsFree(slot);
    return slot;
}

ProcessFigures MeasureProcess() {
    ProcessFigures figures;
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    for (DWORD i = 0; i < count && i < 256; ++i) {
        // Other threads must not change the heap during the walk. A heap that cannot be locked is
        // left out of the figures.
        if (!HeapLock(heaps[i])) continue;
        // HeapWalk starts from the beginning only if the entry is zeroed.
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
                figures.heapBytes += entry.cbData;
                ++figures.heapBlocks;
            }
        }
        HeapUnlock(heaps[i]);
    }
    // Called after the walk, so that the buffer CountHandles allocates is not counted among the
    // heap blocks.
    figures.handles = CountHandles();
    figures.tlsSlot = ProbeTlsSlot();
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory))
        figures.privateBytes = static_cast<std::int64_t>(memory.PrivateUsage);
    return figures;
}

}  // namespace vemra::validate
