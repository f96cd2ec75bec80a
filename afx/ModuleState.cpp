// The per-thread current module state, shared by every module of the process that links afx.
//
// The class layer is linked statically into each module, so each module has its own copy of this
// file. To make "current" one per thread for the whole process, the modules use one TLS slot,
// and they find each other inside the process, where no other process can reach first: each
// module carries a small record in a section of its own image (".afxslot"), and a module that
// starts up walks the process's loaded modules for the records of the others, under the loader's
// lock, so that two modules starting at once agree. The first one reserves the slot, the others
// use the index they find in its record, and the last one to unload gives the slot back. Nothing
// is named, so nothing another process creates can hang or steer a module here.
//
// A record also names its module's own state: the executable's is what a thread that never
// switched sees, whichever module asks.
#include "ModuleState.h"

#include "ModuleStateSlot.h"

#include <winternl.h>

#include <cstring>

// The linker's symbol at the start of this module's image, declared as the handle it is, so that
// the module's own state is a constant: it is in place before any static constructor runs, and
// the application object's constructor registers itself in it.
extern "C" HINSTANCE__ __ImageBase;

namespace {

constexpr HINSTANCE kOwnInstance = &__ImageBase;

AFX_MODULE_STATE g_ownState = {kOwnInstance, kOwnInstance, nullptr};

// What one module tells the others. The tag marks a record of this layout; a layout that changes
// takes another tag, so that modules built apart never misread each other.
struct SlotRecord {
    char tag[16];
    DWORD tlsIndex;           // [loader lock] the process's slot while this module uses it
    AFX_MODULE_STATE* state;  // the module's own state, for good
};

constexpr char kSlotSection[IMAGE_SIZEOF_SHORT_NAME] = {'.', 'a', 'f', 'x', 's', 'l', 'o', 't'};

// Static data of the image, so that another module can read it before this one has run any code.
// Its tag is the one every record of this layout carries.
__attribute__((section(".afxslot"), used))
SlotRecord g_record = {"VemraAfx.Slot.1", TLS_OUT_OF_INDEXES, &g_ownState};

INIT_ONCE g_attachOnce = INIT_ONCE_STATIC_INIT;
// This module's view of the slot. TLS_OUT_OF_INDEXES when no slot could be had (then nothing
// switches and every module sees its own state), or after this module detached.
DWORD g_tlsIndex = TLS_OUT_OF_INDEXES;
// The executable's record, when the executable links afx.
const SlotRecord* g_processRecord = nullptr;

// The few loader services of ntdll used here, looked up at attach and detach: the loader's lock,
// which it holds while a DLL starts up or unloads (taken again here, it is recursive, so that an
// executable starting up outside the loader is ordered too), and the process block that holds
// the loader's list of modules.
struct LoaderServices {
    LONG(NTAPI* lock)(ULONG flags, ULONG* disposition, ULONG_PTR* cookie);
    LONG(NTAPI* unlock)(ULONG flags, ULONG_PTR cookie);
    NTSTATUS(NTAPI* queryProcess)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);

    LoaderServices() {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        Find(ntdll, "LdrLockLoaderLock", &lock);
        Find(ntdll, "LdrUnlockLoaderLock", &unlock);
        Find(ntdll, "NtQueryInformationProcess", &queryProcess);
    }
    template <class Fn>
    static void Find(HMODULE ntdll, const char* name, Fn* fn) {
        *fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(ntdll, name)));
    }
};

class LoaderLockHold {
public:
    explicit LoaderLockHold(const LoaderServices& loader) : unlock_(loader.unlock) {
        if (!loader.lock || !unlock_ || loader.lock(0, nullptr, &cookie_) < 0) unlock_ = nullptr;
    }
    ~LoaderLockHold() {
        if (unlock_) unlock_(0, cookie_);
    }
    LoaderLockHold(const LoaderLockHold&) = delete;
    LoaderLockHold& operator=(const LoaderLockHold&) = delete;

private:
    LONG(NTAPI* unlock_)(ULONG, ULONG_PTR);
    ULONG_PTR cookie_ = 0;
};

// The record a loaded image carries, or null.
const SlotRecord* RecordOf(const void* module) {
    if (!module) return nullptr;
    const auto* base = static_cast<const BYTE*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        if (std::memcmp(section->Name, kSlotSection, sizeof kSlotSection) != 0) continue;
        if (section->Misc.VirtualSize < sizeof(SlotRecord)) return nullptr;
        const auto* record = reinterpret_cast<const SlotRecord*>(base + section->VirtualAddress);
        return std::memcmp(record->tag, g_record.tag, sizeof g_record.tag) == 0 ? record : nullptr;
    }
    return nullptr;
}

// [loader lock] The slot another loaded module holds (all that hold one hold the same);
// TLS_OUT_OF_INDEXES if none does. The loader's list of modules stays as it is while its lock is
// held.
DWORD SlotOfOtherModules(const LoaderServices& loader) {
    PROCESS_BASIC_INFORMATION process = {};
    if (!loader.queryProcess || loader.queryProcess(GetCurrentProcess(), ProcessBasicInformation,
                                                    &process, sizeof process, nullptr) < 0)
        return TLS_OUT_OF_INDEXES;
    const LIST_ENTRY* modules = &process.PebBaseAddress->Ldr->InMemoryOrderModuleList;
    for (const LIST_ENTRY* link = modules->Flink; link != modules; link = link->Flink) {
        const auto* entry = CONTAINING_RECORD(link, LDR_DATA_TABLE_ENTRY, InMemoryOrderLinks);
        if (entry->DllBase == kOwnInstance) continue;
        const SlotRecord* record = RecordOf(entry->DllBase);
        if (record && record->tlsIndex != TLS_OUT_OF_INDEXES) return record->tlsIndex;
    }
    return TLS_OUT_OF_INDEXES;
}

BOOL CALLBACK AttachOnce(PINIT_ONCE, PVOID, PVOID*) {
    const LoaderServices loader;
    LoaderLockHold held(loader);
    DWORD index = SlotOfOtherModules(loader);
    if (index == TLS_OUT_OF_INDEXES) index = TlsAlloc();  // TlsAlloc clears every thread's value
    g_record.tlsIndex = index;
    g_tlsIndex = index;
    g_processRecord = RecordOf(GetModuleHandleW(nullptr));
    return TRUE;
}

DWORD SlotIndex() {
    InitOnceExecuteOnce(&g_attachOnce, AttachOnce, nullptr, nullptr);
    return g_tlsIndex;
}

AFX_MODULE_STATE* CurrentOrNull() {
    DWORD index = SlotIndex();
    if (index == TLS_OUT_OF_INDEXES) return nullptr;
    return static_cast<AFX_MODULE_STATE*>(TlsGetValue(index));
}

// An executable joins before main, so that its state and the slot are there from the start. A
// DLL has joined in DllEntryPoint already.
struct JoinAtStart {
    JoinAtStart() { SlotIndex(); }
} g_joinAtStart;

}  // namespace

void AfxAttachModuleStateSlot() { SlotIndex(); }

void AfxDetachModuleStateSlot() {
    DWORD index = SlotIndex();
    g_tlsIndex = TLS_OUT_OF_INDEXES;
    if (index == TLS_OUT_OF_INDEXES) return;
    const LoaderServices loader;
    LoaderLockHold held(loader);
    g_record.tlsIndex = TLS_OUT_OF_INDEXES;
    if (SlotOfOtherModules(loader) != index) TlsFree(index);  // the last module that used it
}

AFX_MODULE_STATE* AfxSwapModuleState(AFX_MODULE_STATE* state) {
    DWORD index = SlotIndex();
    if (index == TLS_OUT_OF_INDEXES) return nullptr;
    AFX_MODULE_STATE* previous = static_cast<AFX_MODULE_STATE*>(TlsGetValue(index));
    TlsSetValue(index, state);
    return previous;
}

AFX_MODULE_STATE* AfxGetStaticModuleState() { return &g_ownState; }

AFX_MODULE_STATE* AfxGetModuleState() {
    if (AFX_MODULE_STATE* current = CurrentOrNull()) return current;
    if (g_processRecord) return g_processRecord->state;
    return &g_ownState;
}

HINSTANCE AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }

HINSTANCE AfxGetResourceHandle() { return AfxGetModuleState()->m_hCurrentResourceHandle; }

void AfxSetResourceHandle(HINSTANCE resources) {
    AfxGetModuleState()->m_hCurrentResourceHandle = resources;
}

CWinApp* AfxGetApp() { return AfxGetModuleState()->m_pCurrentWinApp; }

AFX_MAINTAIN_STATE::AFX_MAINTAIN_STATE(AFX_MODULE_STATE* state)
    : previous_(AfxSwapModuleState(state)) {}

AFX_MAINTAIN_STATE::~AFX_MAINTAIN_STATE() {
    DWORD index = g_tlsIndex;
    if (index != TLS_OUT_OF_INDEXES) TlsSetValue(index, previous_);
}
