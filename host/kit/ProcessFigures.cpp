#include "ProcessFigures.h"

#include <windows.h>
#include <psapi.h>

#include <cstdint>

namespace {

// Handle values are multiples of four, and the system hands out the lowest free one, so a
// process's handles lie close together from the bottom: past this many values in a row that are
// no handle, there are no more.
constexpr std::uintptr_t kHandleStep = 4;
constexpr std::uintptr_t kValuesPastTheLast = 512;

}  // namespace

std::int64_t CountHandles() {
    DWORD held = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &held) && held > 0) return held;
    // Under Wine the count is always 0. The system-wide table (NtQuerySystemInformation) is no
    // way round it: Wine 8's server walks every process's handles for it and runs off the end of
    // a process that has none yet, one being started, which ends the server and with it every
    // program of the prefix. So ask after each value in turn, in this process alone.
    std::int64_t count = 0;
    DWORD flags = 0;
    for (std::uintptr_t value = kHandleStep, last = 0;
         value <= last + kValuesPastTheLast * kHandleStep; value += kHandleStep) {
        if (!GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) continue;
        ++count;
        last = value;
    }
    return count;
}

std::int64_t ProbeTlsSlot() {
    const DWORD slot = TlsAlloc();
    if (slot == TLS_OUT_OF_INDEXES) return -1;
    TlsFree(slot);
    return slot;
}

ProcessFigures MeasureHeaps() {
    ProcessFigures figures;
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    for (DWORD i = 0; i < count && i < 256; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
                figures.heapBytes += entry.cbData;
                ++figures.heapBlocks;
            }
        }
        HeapUnlock(heaps[i]);
    }
    return figures;
}

ProcessFigures MeasureProcess() {
    ProcessFigures figures = MeasureHeaps();
    figures.handles = CountHandles();
    figures.tlsSlot = ProbeTlsSlot();
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(GetCurrentProcess(),
                             reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory))
        figures.privateBytes = static_cast<std::int64_t>(memory.PrivateUsage);
    return figures;
}
