// The application object: one per module, built as a static object. The DLL start-up stores the
// module's instance handle in it and calls InitInstance once at load; ExitInstance runs when the
// load is refused and at unload.
#pragma once

#include <windows.h>

#include "ModuleState.h"

class CWinApp {
public:
    // [load] Becomes the application object of the module state current while it is built.
    explicit CWinApp(LPCSTR appName = nullptr);
    virtual ~CWinApp();  // [unload]

    virtual BOOL InitInstance();  // [load] TRUE: the base has nothing to set up
    virtual int ExitInstance();   // [load refused, unload] 0

    HINSTANCE m_hInstance = nullptr;  // the module's instance handle, stored before InitInstance
    LPCSTR m_pszAppName;

private:
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    AFX_MODULE_STATE* moduleState_;  // the state this object is the application of
};
