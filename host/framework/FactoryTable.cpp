#include "FactoryTable.h"

#include <cstdlib>

namespace {

// The table is a plain array on the C heap: growing it is a realloc that fails as a result. The
// C++ runtime's containers would throw instead, and with no memory left at all that throw
// cannot be made.
SRWLOCK g_lock = SRWLOCK_INIT;
FactoryEntry* g_entries = nullptr;  // guarded by g_lock, as are the two counts
size_t g_count = 0;
size_t g_capacity = 0;

class SharedHold {
public:
    SharedHold() { AcquireSRWLockShared(&g_lock); }
    ~SharedHold() { ReleaseSRWLockShared(&g_lock); }
    SharedHold(const SharedHold&) = delete;
    SharedHold& operator=(const SharedHold&) = delete;
};

class ExclusiveHold {
public:
    ExclusiveHold() { AcquireSRWLockExclusive(&g_lock); }
    ~ExclusiveHold() { ReleaseSRWLockExclusive(&g_lock); }
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;
};

// [g_lock held] A copy of the entry at index; false past the end.
bool CopyEntry(size_t index, FactoryEntry* entry) {
    if (index >= g_count) return false;
    *entry = g_entries[index];
    return true;
}

HMODULE ModuleAt(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module))
        return nullptr;
    return module;
}

// A factory is only called while the module it was added from is still there. Asking takes the
// system's loader lock, which a plug-in holds while it starts up and calls AddFactory: so no
// lock of ours may be held while asking, or the two would wait for each other.
bool StillLoaded(const FactoryEntry& entry) { return ModuleAt(entry.factory) == entry.module; }

// [g_lock exclusive] Drops the entry, if it is still there, keeping the order of the others.
void RemoveEntry(const FactoryEntry& gone) {
    for (size_t i = 0; i < g_count; ++i) {
        if (g_entries[i].factory == gone.factory && g_entries[i].module == gone.module) {
            for (size_t j = i + 1; j < g_count; ++j) g_entries[j - 1] = g_entries[j];
            --g_count;
            return;
        }
    }
}

// Each entry is copied out under the lock and checked outside it; an entry added or removed by
// another thread meanwhile is seen at the next call.
void ForgetUnloaded() {
    for (size_t i = 0;;) {
        FactoryEntry entry;
        bool more;
        {
            SharedHold held;
            more = CopyEntry(i, &entry);
        }
        if (!more) return;
        if (StillLoaded(entry)) {
            ++i;
            continue;
        }
        ExclusiveHold held;
        RemoveEntry(entry);  // the next entry, if any, is now at i
    }
}

// [g_lock exclusive] Room for one more entry; false when no memory can be had.
bool Reserve() {
    if (g_count < g_capacity) return true;
    const size_t capacity = g_capacity ? 2 * g_capacity : 4;
    void* grown = std::realloc(g_entries, capacity * sizeof(FactoryEntry));
    if (!grown) return false;  // the table as it was
    g_entries = static_cast<FactoryEntry*>(grown);
    g_capacity = capacity;
    return true;
}

}  // namespace

IUnknown* FactoryEntry::CreateObject() const {
    if (kind == VEMRA_FACTORY_EFFECT) return Effect()->CreateInstance();
    return Page()->CreateInstance();
}

HRESULT AddFactoryEntry(LONG kind, void* factory) {
    if (!factory) return E_POINTER;
    const GUID* classId = kind == VEMRA_FACTORY_EFFECT
                              ? static_cast<IInPlaceFactory*>(factory)->GetClassId()
                              : static_cast<IPropPageFactory*>(factory)->GetClassId();
    if (!classId) return E_POINTER;
    const FactoryEntry added{kind, *classId, factory, ModuleAt(factory)};
    ForgetUnloaded();
    ExclusiveHold held;
    size_t i = 0;
    while (i < g_count && !IsEqualGUID(g_entries[i].classId, added.classId)) ++i;
    if (i == g_count) {
        if (!Reserve()) return E_OUTOFMEMORY;
        ++g_count;
    }
    g_entries[i] = added;
    return S_OK;
}

bool FindFactoryEntry(REFCLSID classId, FactoryEntry* found) {
    ForgetUnloaded();
    SharedHold held;
    FactoryEntry entry;
    for (size_t i = 0; CopyEntry(i, &entry); ++i) {
        if (IsEqualGUID(entry.classId, classId)) {
            *found = entry;
            return true;
        }
    }
    return false;
}

size_t FactoryEntryCount() {
    ForgetUnloaded();
    SharedHold held;
    return g_count;
}

bool FactoryEntryAt(size_t index, FactoryEntry* found) {
    ForgetUnloaded();
    SharedHold held;
    return CopyEntry(index, found);
}

void ClearFactoryEntries() {
    ExclusiveHold held;
    std::free(g_entries);
    g_entries = nullptr;
    g_count = 0;
    g_capacity = 0;
}
