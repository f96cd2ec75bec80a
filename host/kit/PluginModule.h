// A plug-in of the framework as a host holds it: its DLL loaded by path (which loads the
// framework beside it and registers the factories), and objects created by class id through
// DllGetClassObject and the class factory it hands out.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <string>

#include "ComRef.h"

class PluginModule {
public:
    // [any thread] Loads the DLL at `path` (unless `loadNow` is false: then at Load()); Loaded()
    // and Describe() tell how that went.
    explicit PluginModule(std::string path, bool loadNow = true);
    // [any thread] Frees the DLL: release every object of it first.
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // [any thread] Load again after Free (a no-op while loaded); false when the load is refused.
    bool Load();
    void Free();

    bool Loaded() const { return module_ != nullptr; }
    HMODULE Module() const { return module_; }
    const std::string& Path() const { return path_; }
    DWORD LoadError() const { return error_; }
    // "PATH loaded", or why the load was refused ("cannot load PATH: REASON").
    std::string Describe() const;

    // [any thread] An export by name, or null (always, while not loaded).
    FARPROC Export(const char* name) const;
    // [any thread] DllGetClassObject as the DLL exports it; E_UNEXPECTED when the DLL is not
    // loaded or has no such export.
    HRESULT GetClassObject(REFCLSID classId, REFIID iid, void** out) const;
    ComRef<IClassFactory> Factory(REFCLSID classId) const;
    // [any thread] A new object of the class, asked for `iid`: the first failing result, or S_OK
    // with the object in `out`.
    HRESULT Create(REFCLSID classId, REFIID iid, void** out) const;
    // The same, empty on any failure.
    template <class T>
    ComRef<T> Create(REFCLSID classId, REFIID iid) const {
        ComRef<T> object;
        Create(classId, iid, object.OutVoid());
        return object;
    }

private:
    std::string path_;
    HMODULE module_ = nullptr;
    DWORD error_ = 0;
};

// Why LoadLibrary refused a module, as "cannot load PATH: REASON" in a user's words (not a
// DLL, no such file, a DLL it imports missing, its start-up refused).
std::string LoadFailure(const std::string& path, DWORD error);
