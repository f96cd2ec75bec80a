/*
 * Reserves each block's pages plus one on either side, commits only the middle, and sets the data
 * against one edge of it. Constructor and destructor keep a list of live blocks under one mutex,
 * and Describe searches it to match a faulting address with a block. GuardedSamples owns one block
 * of each placement and alternates between them.
 */
#include "GuardedMemory.h"

#include <windows.h>

#include <mutex>
#include <vector>

#include "Validation.h"

namespace vemra::validate {

namespace {

std::mutex g_lock;
std::vector<const void*> g_blocks;  // live blocks, for the crash report

std::size_t PageSize() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

}  // namespace

GuardedBlock::GuardedBlock(std::size_t size, const char* what, Placement placement)
    : size_(size), what_(what) {
    const std::size_t page = PageSize();
    const std::size_t pages = (size + page - 1) / page;
    reserved_ = (pages + 2) * page;
    base_ = static_cast<char*>(VirtualAlloc(nullptr, reserved_, MEM_RESERVE, PAGE_NOACCESS));
    if (!base_) throw std::bad_alloc();
    // Size 0 gives no pages to commit, and VirtualAlloc would fail on a zero length. A throwing
    // constructor gets no destructor call, so the reservation is released here.
    if (pages && !VirtualAlloc(base_ + page, pages * page, MEM_COMMIT, PAGE_READWRITE)) {
        VirtualFree(base_, 0, MEM_RELEASE);
        throw std::bad_alloc();
    }
    // With 4096-byte pages, 1024 bytes ending at the guard start 3072 bytes into the page.
    data_ =
        placement == Placement::StartsAtGuard ? base_ + page : base_ + page + pages * page - size;
    std::lock_guard<std::mutex> held(g_lock);
    g_blocks.push_back(this);
}

GuardedBlock::~GuardedBlock() {
    {
        // Delisted before the pages go, so Describe cannot report a range already released.
        std::lock_guard<std::mutex> held(g_lock);
        for (auto it = g_blocks.begin(); it != g_blocks.end(); ++it)
            if (*it == this) {
                g_blocks.erase(it);
                break;
            }
    }
    VirtualFree(base_, 0, MEM_RELEASE);
}

// Called from the crash handler: takes no lock (the faulting thread may hold it) and
// allocates only the returned text.
std::string GuardedBlock::Describe(std::uintptr_t address) {
    for (const void* entry : g_blocks) {
        const GuardedBlock* block = static_cast<const GuardedBlock*>(entry);
        const auto start = reinterpret_cast<std::uintptr_t>(block->data_);
        const auto end = start + block->size_;
        const auto base = reinterpret_cast<std::uintptr_t>(block->base_);
        if (address < base || address >= base + block->reserved_) continue;
        // The first byte past the block counts as 0 bytes past; an address inside it matches
        // neither branch.
        if (address >= end)
            return Format("%lu bytes past the end of the %lu-byte %s",
                          static_cast<unsigned long>(address - end),
                          static_cast<unsigned long>(block->size_), block->what_);
        if (address < start)
            return Format("%lu bytes before the start of the %lu-byte %s",
                          static_cast<unsigned long>(start - address),
                          static_cast<unsigned long>(block->size_), block->what_);
    }
    return "";
}

GuardedSamples::GuardedSamples(std::size_t capacity)
    : atEnd_(capacity * sizeof(float), "sample buffer", Placement::EndsAtGuard),
      atStart_(capacity * sizeof(float), "sample buffer", Placement::StartsAtGuard) {}

float* GuardedSamples::Next(std::size_t count) {
    start_ = !start_;
    // A count above the capacity would wrap the unsigned subtraction.
    return start_ ? atStart_.floats() : atEnd_.floats() + (atEnd_.size() / sizeof(float) - count);
}

}  // namespace vemra::validate
