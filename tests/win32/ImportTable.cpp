#include "ImportTable.h"

// The headers and thunks of this program's own pointer size, which is the module's: a module of
// the other size cannot be loaded into it.
void ForEachImport(HMODULE module, const std::function<void(const ImportEntry&)>& visit) {
    if (!module) return;
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         d->Name; ++d) {
        const char* dll = reinterpret_cast<const char*>(base + d->Name);
        // The name table; the address table beside it has been bound by the loader. A table
        // without one names nothing that could be told apart.
        if (!d->OriginalFirstThunk) continue;
        const auto* thunk = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto** slot = reinterpret_cast<void**>(const_cast<BYTE*>(base) + d->FirstThunk);
        for (; thunk->u1.AddressOfData; ++thunk, ++slot) {
            ImportEntry entry = {dll, nullptr, 0, slot};
            if (IMAGE_SNAP_BY_ORDINAL(thunk->u1.Ordinal))
                entry.ordinal = static_cast<WORD>(IMAGE_ORDINAL(thunk->u1.Ordinal));
            else
                entry.name = reinterpret_cast<const char*>(
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + thunk->u1.AddressOfData)
                        ->Name);
            visit(entry);
        }
    }
}

void WriteImportSlot(void** slot, void* value) {
    DWORD protection;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
}
