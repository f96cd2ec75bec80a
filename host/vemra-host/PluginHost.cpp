#include "PluginHost.h"

#include "SystemReason.h"
#include "ToolError.h"

using vemra::render::ToolError;

std::string BesideThisProgram(const char* file) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, length);
    const size_t slash = dir.find_last_of("\\/");
    dir.resize(slash == std::string::npos ? 0 : slash + 1);
    return dir + file;
}

PluginHost::PluginHost() : path_(BesideThisProgram("VemraKalidor.dll")) {
    module_ = LoadLibraryA(path_.c_str());
    if (module_) return;
    const DWORD error = GetLastError();
    if (error == ERROR_DLL_INIT_FAILED)
        throw ToolError("cannot load " + path_ + ": its start-up refused (the framework did not take its factories)");
    throw ToolError("cannot load " + path_ + ": " + SystemReason(error));
}

PluginHost::~PluginHost() { FreeLibrary(module_); }

void PluginHost::Create(REFCLSID classId, REFIID iid, void** out, const char* what) const {
    *out = nullptr;
    using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
    if (!getClassObject) throw ToolError(path_ + ": no DllGetClassObject export");
    ComRef<IClassFactory> factory;
    HRESULT result = getClassObject(classId, IID_IClassFactory, factory.Out());
    if (SUCCEEDED(result) && factory) result = factory->CreateInstance(nullptr, iid, out);
    if (FAILED(result) || !*out) throw ToolError(std::string("cannot create the ") + what + ": " + ResultText(result));
}

HRESULT PluginHost::CallServerExport(const char* name) const {
    using ServerFn = HRESULT(STDAPICALLTYPE*)();
    auto fn = reinterpret_cast<ServerFn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    if (!fn) throw ToolError(path_ + ": no " + name + " export");
    return fn();
}
