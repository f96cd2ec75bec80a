// The factories that plug-ins have handed to the framework, kept by class identifier.
#pragma once

#include "FrameworkApi.h"

struct FactoryEntry {
    LONG kind;  // VemraFactoryKind
    GUID classId;
    void* factory;   // IInPlaceFactory* or IPropPageFactory*, by kind
    HMODULE module;  // the module the factory lives in, when it was added

    IInPlaceFactory* Effect() const { return static_cast<IInPlaceFactory*>(factory); }
    IPropPageFactory* Page() const { return static_cast<IPropPageFactory*>(factory); }
    // [any thread] A new object of count 0 through its first interface, or null.
    IUnknown* CreateObject() const;
};

// [any thread] Keeps the factory under its class id, replacing one of either kind already kept
// there; E_POINTER for a null factory or class id, E_OUTOFMEMORY (and nothing kept) when the
// table cannot grow. Allocates from the C heap only, so no memory is a result, never a throw.
HRESULT AddFactoryEntry(LONG kind, void* factory);
// [any thread] The factory kept for the class id; false when there is none. Entries whose module
// has been unloaded since (a plug-in whose load was refused after its first factory was kept)
// are forgotten here rather than called.
bool FindFactoryEntry(REFCLSID classId, FactoryEntry* entry);
// [any thread] How many factories are kept, and a copy of the one at an index (in the order
// they were first added; false past the end). Neither allocates.
size_t FactoryEntryCount();
bool FactoryEntryAt(size_t index, FactoryEntry* entry);
// [any thread] Forgets every factory.
void ClearFactoryEntries();
