// What the process shows of the memory, handles and TLS slots it holds: how a validator (or a
// test) sees, from outside a module, whether the module's objects, and the module itself after
// FreeLibrary, really went away.
#pragma once

#include <cstdint>

struct ProcessFigures {
    std::int64_t heapBytes = 0;     // bytes in busy blocks of every heap of the process
    std::int64_t heapBlocks = 0;    // and how many blocks
    std::int64_t handles = -1;      // handles the process holds, -1 when it cannot be told
    std::int64_t privateBytes = 0;  // committed private memory
    std::int64_t tlsSlot = -1;      // the TLS slot TlsAlloc hands out next (ProbeTlsSlot)
};

// [any thread] Walks every heap, so call it while nothing else allocates.
ProcessFigures MeasureProcess();

// [any thread] The heap figures alone, without the dearer counts (under Wine, each handle is
// asked after on its own): for measuring often.
ProcessFigures MeasureHeaps();

// [any thread] The handles this process holds: GetProcessHandleCount where it answers, and
// under Wine, where it answers 0, the handle values that name a handle, asked one by one.
std::int64_t CountHandles();

// [any thread] The index TlsAlloc gives, freed again at once: the lowest free TLS slot, which
// rises by one for every slot a module keeps. -1 when none is free.
std::int64_t ProbeTlsSlot();
