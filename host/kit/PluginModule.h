// The plug-in as a host holds it: VemraKalidor.dll loaded from beside this program (which loads
// the framework beside it and registers the factories), and objects created by class id
// through the framework's class objects.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <string>

#include "ComRef.h"

class PluginHost {
public:
    // Throws ToolError "cannot load PATH: reason" (a refused load says so).
    PluginHost();
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    HMODULE module() const { return module_; }
    const std::string& path() const { return path_; }

    // A new object of the class, asked for `iid`, through DllGetClassObject and IClassFactory.
    // Throws ToolError naming `what` and the failing result.
    void Create(REFCLSID classId, REFIID iid, void** out, const char* what) const;

    // Calls an export that takes no argument (DllRegisterServer, DllUnregisterServer).
    HRESULT CallServerExport(const char* name) const;

private:
    std::string path_;
    HMODULE module_ = nullptr;
};

// Why LoadLibrary refused a module, as "cannot load PATH: REASON" in a user's words (not a
// DLL, no such file, a DLL it imports missing, its start-up refused).
std::string LoadFailure(const std::string& path, DWORD error);

// The full path of a file in this program's directory.
std::string BesideThisProgram(const char* file);
