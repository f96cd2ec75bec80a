// A loaded module's import table, for tests that look at what a module imports or point one of
// its imports somewhere else.
#pragma once

#include <windows.h>

#include <functional>

struct ImportEntry {
    const char* dll;   // as the table names it, e.g. "KERNEL32.dll"
    const char* name;  // null for an import by ordinal
    WORD ordinal;      // for an import by ordinal
    void** slot;       // the address table entry the module calls through
};

// Calls `visit` for every entry of the module's import table, in table order.
void ForEachImport(HMODULE module, const std::function<void(const ImportEntry&)>& visit);

// Writes an address table entry, whose page the loader has made read-only.
void WriteImportSlot(void** slot, void* value);
