#include "FactoryTable.h"

namespace {

SRWLOCK g_lock = SRWLOCK_INIT;
std::vector<FactoryEntry> g_entries;  // guarded by g_lock

HMODULE ModuleAt(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return nullptr;
    return module;
}

// A factory is only called while the module it was added from is still there. Asking takes the
// system's loader lock, which a plug-in holds while it starts up and calls AddFactory: so no
// lock of ours may be held while asking, or the two would wait for each other.
bool StillLoaded(const FactoryEntry& entry) { return ModuleAt(entry.factory) == entry.module; }

void ForgetUnloaded() {
    std::vector<FactoryEntry> entries;
    AcquireSRWLockShared(&g_lock);
    try {
        entries = g_entries;
    } catch (...) {
        entries.clear();  // out of memory: nothing is forgotten this time
    }
    ReleaseSRWLockShared(&g_lock);
    for (const FactoryEntry& checked : entries) {
        if (StillLoaded(checked)) continue;
        AcquireSRWLockExclusive(&g_lock);
        for (auto entry = g_entries.begin(); entry != g_entries.end(); ++entry) {
            if (entry->factory == checked.factory && entry->module == checked.module) {
                g_entries.erase(entry);
                break;
            }
        }
        ReleaseSRWLockExclusive(&g_lock);
    }
}

}  // namespace

IUnknown* FactoryEntry::CreateObject() const {
    if (kind == VEMRA_FACTORY_EFFECT) return Effect()->CreateInstance();
    return Page()->CreateInstance();
}

HRESULT AddFactoryEntry(LONG kind, void* factory) {
    if (!factory) return E_POINTER;
    const GUID* classId = kind == VEMRA_FACTORY_EFFECT ? static_cast<IInPlaceFactory*>(factory)->GetClassId()
                                                      : static_cast<IPropPageFactory*>(factory)->GetClassId();
    if (!classId) return E_POINTER;
    FactoryEntry added{kind, *classId, factory, ModuleAt(factory)};
    ForgetUnloaded();
    AcquireSRWLockExclusive(&g_lock);
    bool replaced = false;
    for (FactoryEntry& entry : g_entries) {
        if (IsEqualGUID(entry.classId, added.classId)) {
            entry = added;
            replaced = true;
            break;
        }
    }
    HRESULT result = S_OK;
    if (!replaced) {
        try {
            g_entries.push_back(added);
        } catch (...) {
            result = E_OUTOFMEMORY;
        }
    }
    ReleaseSRWLockExclusive(&g_lock);
    return result;
}

bool FindFactoryEntry(REFCLSID classId, FactoryEntry* found) {
    ForgetUnloaded();
    bool any = false;
    AcquireSRWLockShared(&g_lock);
    for (const FactoryEntry& entry : g_entries) {
        if (IsEqualGUID(entry.classId, classId)) {
            *found = entry;
            any = true;
            break;
        }
    }
    ReleaseSRWLockShared(&g_lock);
    return any;
}

std::vector<FactoryEntry> LiveFactoryEntries() {
    ForgetUnloaded();
    std::vector<FactoryEntry> entries;
    AcquireSRWLockShared(&g_lock);
    try {
        entries = g_entries;
    } catch (...) {
        entries.clear();  // out of memory: an empty list rather than an exception across the DLL's edge
    }
    ReleaseSRWLockShared(&g_lock);
    return entries;
}

void ClearFactoryEntries() {
    AcquireSRWLockExclusive(&g_lock);
    g_entries.clear();
    ReleaseSRWLockExclusive(&g_lock);
}
