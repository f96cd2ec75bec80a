// The start-up of a DLL built on afx. The C runtime's DLL entry calls, at process attach:
// DllEntryPoint, then the static constructors, then DllMain; when DllMain refuses, it calls
// DllMain and DllEntryPoint again for detach and runs the static destructors. At detach:
// DllMain, DllEntryPoint, then the static destructors.
//
// So DllEntryPoint makes the module's own state current before any static object is built (the
// application object registers itself with the state that is current), and DllMain runs the
// application's InitInstance under it and puts the loader thread's previous state back.
#include "ModuleStateSlot.h"
#include "WinApp.h"

namespace {

AFX_MODULE_STATE* g_loaderState = nullptr;  // the loading thread's state before the attach
bool g_initialised = false;                 // InitInstance succeeded: ExitInstance is due at detach

BOOL AttachApplication(HINSTANCE instance) {
    CWinApp* app = AfxGetStaticModuleState()->m_pCurrentWinApp;
    if (!app) return TRUE;
    app->m_hInstance = instance;
    try {
        if (!app->InitInstance()) {
            app->ExitInstance();
            return FALSE;
        }
    } catch (...) {
        // Nothing may leave the loader's call; a throwing InitInstance is a refusal.
        return FALSE;
    }
    g_initialised = true;
    return TRUE;
}

void DetachApplication() {
    if (!g_initialised) return;  // a refused load has run its ExitInstance already
    g_initialised = false;
    CWinApp* app = AfxGetStaticModuleState()->m_pCurrentWinApp;
    if (!app) return;
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    try {
        app->ExitInstance();
    } catch (...) {
    }
}

}  // namespace

extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        AfxAttachModuleStateSlot();
        g_loaderState = AfxSwapModuleState(AfxGetStaticModuleState());
    } else if (reason == DLL_PROCESS_DETACH && !reserved) {
        // Unloaded by FreeLibrary (or a refused load): give the slot back. At process exit
        // nothing is given back, since other threads are already gone.
        AfxDetachModuleStateSlot();
    }
    return TRUE;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        BOOL loaded = AttachApplication(instance);
        AfxSwapModuleState(g_loaderState);
        g_loaderState = nullptr;
        return loaded;
    }
    if (reason == DLL_PROCESS_DETACH) DetachApplication();
    return TRUE;
}
