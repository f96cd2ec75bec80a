#include "FailingAllocators.h"

#include <cstring>

namespace {

enum Mode { kNone, kAll, kOnly };

volatile LONG g_mode = kNone;
volatile LONG g_calls = 0;
volatile LONG g_failAt = 0;

// Counts the call and says whether it is one to fail.
bool FailThisOne() {
    LONG number = InterlockedIncrement(&g_calls);
    return g_mode == kAll || (g_mode == kOnly && number == g_failAt);
}

// The real functions, as the first patched import table held them.
void* (__cdecl* g_malloc)(size_t);
void* (__cdecl* g_calloc)(size_t, size_t);
void* (__cdecl* g_realloc)(void*, size_t);
char* (__cdecl* g_strdup)(const char*);
wchar_t* (__cdecl* g_wcsdup)(const wchar_t*);
LPVOID (WINAPI* g_heapAlloc)(HANDLE, DWORD, SIZE_T);
LPVOID (WINAPI* g_heapReAlloc)(HANDLE, DWORD, LPVOID, SIZE_T);
LPVOID (WINAPI* g_coTaskMemAlloc)(SIZE_T);
LPVOID (WINAPI* g_coTaskMemRealloc)(LPVOID, SIZE_T);

void* __cdecl FailingMalloc(size_t size) { return FailThisOne() ? nullptr : g_malloc(size); }
void* __cdecl FailingCalloc(size_t count, size_t size) {
    return FailThisOne() ? nullptr : g_calloc(count, size);
}
void* __cdecl FailingRealloc(void* block, size_t size) {
    return FailThisOne() ? nullptr : g_realloc(block, size);
}
char* __cdecl FailingStrdup(const char* text) { return FailThisOne() ? nullptr : g_strdup(text); }
wchar_t* __cdecl FailingWcsdup(const wchar_t* text) { return FailThisOne() ? nullptr : g_wcsdup(text); }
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

void WriteSlot(void** slot, void* value) {
    DWORD protection;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
}

}  // namespace

FailingAllocators::FailingAllocators(std::initializer_list<HMODULE> modules) {
    FailNone();
    for (HMODULE module : modules) {
        if (!module) continue;
        auto* base = reinterpret_cast<BYTE*>(module);
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS32*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (!imports.VirtualAddress) continue;
        for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
            if (!d->OriginalFirstThunk) continue;  // no names to go by
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->OriginalFirstThunk);
            auto* slots = reinterpret_cast<void**>(base + d->FirstThunk);
            for (; names->u1.AddressOfData; ++names, ++slots) {
                if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal)) continue;
                const char* name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
                const Replacement* r = FindReplacement(name);
                if (!r) continue;
                if (!*r->original) *r->original = *slots;
                entries_.push_back({slots, *slots, std::string(reinterpret_cast<const char*>(base + d->Name)) + "!" + name});
                WriteSlot(slots, r->failing);
            }
        }
    }
}

FailingAllocators::~FailingAllocators() {
    FailNone();
    for (const Entry& entry : entries_) WriteSlot(entry.slot, entry.original);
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

std::string FailingAllocators::Patched() const {
    std::string list;
    for (const Entry& entry : entries_) list += (list.empty() ? "" : ", ") + entry.what;
    return list;
}
