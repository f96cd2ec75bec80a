// Module state: which module's instance handle, resources and application object the class
// layer uses on the calling thread.
//
// Every module that links afx (the plug-in DLL, vemra-host, a test program) has its own static
// state. The *current* state is one per thread for the whole process, not one per module: the
// first module that starts up reserves a single TLS slot, and every other module of the process
// finds its index in that module's image (see ModuleState.cpp). So when the DLL makes its own
// state current for a call and puts the caller's back afterwards, the host sees both.
//
// A thread that has never switched sees the process's application state: the executable's own
// state when the executable links afx, otherwise the state of the module that asks.
#pragma once

#include <windows.h>

class CWinApp;

struct AFX_MODULE_STATE {
    HINSTANCE m_hCurrentInstanceHandle;  // the module's own handle
    HINSTANCE m_hCurrentResourceHandle;  // where its resources are looked up
    CWinApp* m_pCurrentWinApp;           // its application object, null until one is built
};

// [any thread] The state current on the calling thread.
AFX_MODULE_STATE* AfxGetModuleState();
// [any thread] The calling module's own state; never changes.
AFX_MODULE_STATE* AfxGetStaticModuleState();
// [any thread] Both read the current state.
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
// [any thread] Sets the current state's resource handle.
void AfxSetResourceHandle(HINSTANCE resources);
// [any thread] The current state's application object, or null.
CWinApp* AfxGetApp();

// Makes a state current for the lifetime of the object and restores the previous one when it
// goes out of scope, on every way out of the enclosing block.
class AFX_MAINTAIN_STATE {
public:
    explicit AFX_MAINTAIN_STATE(AFX_MODULE_STATE* state);
    ~AFX_MAINTAIN_STATE();
    AFX_MAINTAIN_STATE(const AFX_MAINTAIN_STATE&) = delete;
    AFX_MAINTAIN_STATE& operator=(const AFX_MAINTAIN_STATE&) = delete;

private:
    AFX_MODULE_STATE* previous_;  // what the thread's slot held, possibly null
};

#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE afxManagedState(p)
