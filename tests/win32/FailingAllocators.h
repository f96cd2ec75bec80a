// Makes the allocators of loaded modules fail, as a host out of memory would see them: the
// modules' import address table entries for the C runtime's allocators, HeapAlloc and
// CoTaskMemAlloc (and their reallocating forms) are pointed at stand-ins that return null, for
// the life of the object. Only the patched modules see it; the test program allocates as usual.
//
//   FailingAllocators failing({plugin.Module(), GetModuleHandleW(L"CWDXPX1.dll")});
//   failing.FailAll();          // every allocation from now on
//   failing.FailOnly(3);        // only the third one, counted from here
//   failing.Calls();            // allocations asked for since the last FailAll/FailOnly
//
// [one thread] The counts are plain; arm and read them on the thread that drives the modules.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

class FailingAllocators {
public:
    explicit FailingAllocators(std::initializer_list<HMODULE> modules);
    ~FailingAllocators();  // puts every patched entry back
    FailingAllocators(const FailingAllocators&) = delete;
    FailingAllocators& operator=(const FailingAllocators&) = delete;

    // Every allocation fails, from now until the next arming or the end of the object.
    void FailAll();
    // Only the allocation with this number (1 is the next one) fails; the others are the real
    // allocator's.
    void FailOnly(long number);
    // Nothing fails.
    void FailNone();
    // Allocations asked for since the last arming, failed or not.
    long Calls() const;
    // The functions patched, "module!name" each; for failure messages.
    std::string Patched() const;

private:
    struct Entry {
        void** slot;
        void* original;
        std::string what;
    };
    std::vector<Entry> entries_;
};
