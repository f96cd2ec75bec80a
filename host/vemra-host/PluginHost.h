// The plug-in as vemra-host holds it: VemraKalidor.dll from beside this program, every refusal
// a ToolError in the user's words.
#pragma once

#include "PluginModule.h"

class PluginHost : public PluginModule {
public:
    // Throws ToolError "cannot load PATH: reason" (a refused load says so).
    PluginHost();

    // A new object of the class, asked for `iid`. Throws ToolError naming `what` and the
    // failing result.
    using PluginModule::Create;
    void Create(REFCLSID classId, REFIID iid, void** out, const char* what) const;

    // Calls an export that takes no argument (DllRegisterServer, DllUnregisterServer).
    HRESULT CallServerExport(const char* name) const;
};
