/*
 * Redirects the allocator imports of chosen modules to wrappers that either return null or call
 * the real function. The constructor walks each module's import table, saves what every matching
 * slot held and writes the wrapper there; the destructor writes the saved values back. Each
 * wrapper asks FailThisOne, which numbers the call and applies the current mode. The mode and
 * counters are globals, because the wrappers must keep the allocators' own signatures and have no
 * object to consult, so live objects would share them.
 */
#include "FailingAllocators.h"

#include <cstring>

#include "ImportTable.h"

namespace {

enum Mode { kNone, kAll, kOnly };

volatile LONG g_mode = kNone;
volatile LONG g_calls = 0;
volatile LONG g_failAt = 0;

// Counts the call and says whether it is one to fail.
bool FailThisOne() {
    // The increment returns the new value, so the first call after arming is number 1: FailOnly(3)
    // lets 1 and 2 through, fails 3 and lets 4 through. Calls are counted in kNone too, so a run
    // without failures shows how many numbers there are to try.
    LONG number = InterlockedIncrement(&g_calls);
    return g_mode == kAll || (g_mode == kOnly && number == g_failAt);
}

// The real functions, as the first patched import table held them.
void*(__cdecl* g_malloc)(size_t);
void*(__cdecl* g_calloc)(size_t, size_t);
void*(__cdecl* g_realloc)(void*, size_t);
char*(__cdecl* g_strdup)(const char*);
wchar_t*(__cdecl* g_wcsdup)(const wchar_t*);
LPVOID(WINAPI* g_heapAlloc)(HANDLE, DWORD, SIZE_T);
LPVOID(WINAPI* g_heapReAlloc)(HANDLE, DWORD, LPVOID, SIZE_T);
LPVOID(WINAPI* g_coTaskMemAlloc)(SIZE_T);
LPVOID(WINAPI* g_coTaskMemRealloc)(LPVOID, SIZE_T);

void* __cdecl FailingMalloc(size_t size) { return FailThisOne() ? nullptr : g_malloc(size); }
void* __cdecl FailingCalloc(size_t count, size_t size) {
    return FailThisOne() ? nullptr : g_calloc(count, size);
}
// Returning null without touching the block matches a real failed realloc: the caller still owns
// the old block and must free it.
void* __cdecl FailingRealloc(void* block, size_t size) {
    return FailThisOne() ? nullptr : g_realloc(block, size);
}
char* __cdecl FailingStrdup(const char* text) { return FailThisOne() ? nullptr : g_strdup(text); }
wchar_t* __cdecl FailingWcsdup(const wchar_t* text) {
    return FailThisOne() ? nullptr : g_wcsdup(text);
}
LPVOID WINAPI FailingHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    return FailThisOne() ? nullptr : g_heapAlloc(heap, flags, size);
}
LPVOID WINAPI FailingHeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T size) {
    return FailThisOne() ? nullptr : g_heapReAlloc(heap, flags, block, size);
}
LPVOID WINAPI FailingCoTaskMemAlloc(SIZE_T size) {
    return FailThisOne() ? nullptr : g_coTaskMemAlloc(size);
}
LPVOID WINAPI FailingCoTaskMemRealloc(LPVOID block, SIZE_T size) {
    return FailThisOne() ? nullptr : g_coTaskMemRealloc(block, size);
}

struct Replacement {
    const char* name;
    void** original;
    void* failing;
};

// Fn is deduced from both arguments, so a wrapper whose signature or calling convention differs
// from its saved pointer does not compile before the casts erase the types.
template <class Fn>
Replacement Replace(const char* name, Fn* original, Fn failing) {
    return {name, reinterpret_cast<void**>(original), reinterpret_cast<void*>(failing)};
}

const Replacement* FindReplacement(const char* name) {
    static const Replacement replacements[] = {
        Replace("malloc", &g_malloc, FailingMalloc),
        Replace("calloc", &g_calloc, FailingCalloc),
        Replace("realloc", &g_realloc, FailingRealloc),
        Replace("_strdup", &g_strdup, FailingStrdup),
        Replace("_wcsdup", &g_wcsdup, FailingWcsdup),
        Replace("HeapAlloc", &g_heapAlloc, FailingHeapAlloc),
        Replace("HeapReAlloc", &g_heapReAlloc, FailingHeapReAlloc),
        Replace("CoTaskMemAlloc", &g_coTaskMemAlloc, FailingCoTaskMemAlloc),
        Replace("CoTaskMemRealloc", &g_coTaskMemRealloc, FailingCoTaskMemRealloc),
    };
    for (const Replacement& r : replacements)
        if (std::strcmp(r.name, name) == 0) return &r;
    return nullptr;
}

}  // namespace

FailingAllocators::FailingAllocators(std::initializer_list<HMODULE> modules) {
    FailNone();
    for (HMODULE module : modules) {
        ForEachImport(module, [&](const ImportEntry& entry) {
            // Imports by ordinal carry no name to look up and stay as they are.
            const Replacement* r = entry.name ? FindReplacement(entry.name) : nullptr;
            if (!r) return;
            // Must be filled before the slot is written, since the wrapper calls through it. It is
            // kept after the object's end, so later objects find it set.
            if (!*r->original) *r->original = *entry.slot;
            entries_.push_back(
                {entry.slot, *entry.slot, std::string(entry.dll) + "!" + entry.name});
            WriteImportSlot(entry.slot, r->failing);
        });
    }
}

// The modules must still be loaded here, because the slots lie inside their images.
FailingAllocators::~FailingAllocators() {
    FailNone();
    for (const Entry& entry : entries_) WriteImportSlot(entry.slot, entry.original);
}

void FailingAllocators::FailAll() {
    g_calls = 0;
    g_mode = kAll;
}

void FailingAllocators::FailOnly(long number) {
    g_calls = 0;
    g_failAt = number;
    g_mode = kOnly;
}

void FailingAllocators::FailNone() {
    g_calls = 0;
    g_mode = kNone;
}

long FailingAllocators::Calls() const { return g_calls; }

// One item for each slot, so a function imported by two modules appears twice; an empty string
// means that nothing was patched.
std::string FailingAllocators::Patched() const {
    std::string list;
    for (const Entry& entry : entries_) list += (list.empty() ? "" : ", ") + entry.what;
    return list;
}
