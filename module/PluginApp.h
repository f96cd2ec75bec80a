// The module's application object. Its start-up registers the two factories with the framework.
#pragma once

#include "WinApp.h"

class CPluginApp : public CWinApp {
public:
    CPluginApp() : CWinApp(nullptr) {}

    // [load] Registers the effect factory, then the page factory; a negative result from either
    // refuses the load. The effect factory is never withdrawn.
    BOOL InitInstance() override;
};

// [any thread] The module instance handle, as the DLL start-up stored it in the application object.
HINSTANCE ModuleInstance();
