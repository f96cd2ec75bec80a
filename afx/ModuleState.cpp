// The per-thread current module state, shared by every module of the process that links afx.
//
// The class layer is linked statically into each module, so each module has its own copy of this
// file. To make "current" one per thread for the whole process, the first module to start up
// reserves one TLS slot and publishes its index in a small block of named shared memory whose name
// carries the process id; the others open the same block and use the same slot. The block also
// counts its users, so that the slot is given back when the last module that used it unloads, and
// holds the executable's own state (when the executable links afx), which is what a thread that
// never switched sees.
#include "ModuleState.h"

#include "ModuleStateSlot.h"

#include <cwchar>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

struct ProcessBlock {
    volatile LONG lock;           // a spin lock over the fields below; held for a few instructions
    LONG users;                   // modules attached to the slot
    DWORD tlsIndex;               // valid while users > 0
    AFX_MODULE_STATE* appState;   // the executable's state, or null
};

HINSTANCE OwnInstance() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

INIT_ONCE g_attachOnce = INIT_ONCE_STATIC_INIT;
HANDLE g_mapping = nullptr;
ProcessBlock* g_block = nullptr;
// This module's view of the slot. TLS_OUT_OF_INDEXES when no slot could be had (then nothing
// switches and every module sees its own state), or after this module detached.
DWORD g_tlsIndex = TLS_OUT_OF_INDEXES;
bool g_ownsPrivateSlot = false;

void LockBlock(ProcessBlock* block) {
    while (InterlockedCompareExchange(&block->lock, 1, 0) != 0) Sleep(0);
}

void UnlockBlock(ProcessBlock* block) { InterlockedExchange(&block->lock, 0); }

BOOL CALLBACK AttachOnce(PINIT_ONCE, PVOID, PVOID*) {
    wchar_t name[64];
    swprintf(name, sizeof name / sizeof name[0], L"VemraAfx.ModuleState.%lu",
             static_cast<unsigned long>(GetCurrentProcessId()));
    g_mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                   sizeof(ProcessBlock), name);
    if (g_mapping) {
        g_block = static_cast<ProcessBlock*>(
            MapViewOfFile(g_mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ProcessBlock)));
        if (!g_block) {
            CloseHandle(g_mapping);
            g_mapping = nullptr;
        }
    }
    if (!g_block) {
        // No shared block: switching still works within this module.
        g_tlsIndex = TlsAlloc();
        g_ownsPrivateSlot = g_tlsIndex != TLS_OUT_OF_INDEXES;
        return TRUE;
    }
    LockBlock(g_block);
    if (g_block->users == 0) g_block->tlsIndex = TlsAlloc();  // TlsAlloc clears every thread's value
    if (g_block->tlsIndex != TLS_OUT_OF_INDEXES) {
        ++g_block->users;
        g_tlsIndex = g_block->tlsIndex;
    }
    if (GetModuleHandleW(nullptr) == OwnInstance()) g_block->appState = AfxGetStaticModuleState();
    UnlockBlock(g_block);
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

// An executable publishes its state before main, so that every thread that never switched sees
// the same state from the start, whichever module asks. A DLL has joined in DllEntryPoint already.
struct PublishAtStart {
    PublishAtStart() { SlotIndex(); }
} g_publishAtStart;

}  // namespace

void AfxAttachModuleStateSlot() { SlotIndex(); }

void AfxDetachModuleStateSlot() {
    DWORD index = SlotIndex();
    g_tlsIndex = TLS_OUT_OF_INDEXES;
    if (g_ownsPrivateSlot) {
        TlsFree(index);
        g_ownsPrivateSlot = false;
        return;
    }
    if (!g_block) return;
    LockBlock(g_block);
    if (index != TLS_OUT_OF_INDEXES && --g_block->users == 0) {
        TlsFree(g_block->tlsIndex);
        g_block->tlsIndex = TLS_OUT_OF_INDEXES;
    }
    UnlockBlock(g_block);
    UnmapViewOfFile(g_block);
    CloseHandle(g_mapping);
    g_block = nullptr;
    g_mapping = nullptr;
}

AFX_MODULE_STATE* AfxSwapModuleState(AFX_MODULE_STATE* state) {
    DWORD index = SlotIndex();
    if (index == TLS_OUT_OF_INDEXES) return nullptr;
    AFX_MODULE_STATE* previous = static_cast<AFX_MODULE_STATE*>(TlsGetValue(index));
    TlsSetValue(index, state);
    return previous;
}

AFX_MODULE_STATE* AfxGetStaticModuleState() {
    static AFX_MODULE_STATE state = {OwnInstance(), OwnInstance(), nullptr};
    return &state;
}

AFX_MODULE_STATE* AfxGetModuleState() {
    if (AFX_MODULE_STATE* current = CurrentOrNull()) return current;
    if (g_block && g_block->appState) return g_block->appState;
    return AfxGetStaticModuleState();
}

HINSTANCE AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }

HINSTANCE AfxGetResourceHandle() { return AfxGetModuleState()->m_hCurrentResourceHandle; }

void AfxSetResourceHandle(HINSTANCE resources) {
    AfxGetModuleState()->m_hCurrentResourceHandle = resources;
}

CWinApp* AfxGetApp() { return AfxGetModuleState()->m_pCurrentWinApp; }

AFX_MAINTAIN_STATE::AFX_MAINTAIN_STATE(AFX_MODULE_STATE* state)
    : m_pPrevious(AfxSwapModuleState(state)) {}

AFX_MAINTAIN_STATE::~AFX_MAINTAIN_STATE() {
    DWORD index = g_tlsIndex;
    if (index != TLS_OUT_OF_INDEXES) TlsSetValue(index, m_pPrevious);
}
