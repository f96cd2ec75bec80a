#include "PluginModule.h"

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

std::string LoadFailure(const std::string& path, DWORD error) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    std::string why;
    switch (error) {
    case ERROR_DLL_INIT_FAILED:
        why = "its start-up refused (the framework did not take its factories)";
        break;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_INVALID_EXE_SIGNATURE:
    case ERROR_EXE_MARKED_INVALID:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    case ERROR_INVALID_ORDINAL:
        why = sizeof(void*) == 8 ? "not a 64-bit Windows DLL" : "not a 32-bit Windows DLL";
        break;
    case ERROR_MOD_NOT_FOUND:  // the file itself, or a DLL it imports
        why = attributes == INVALID_FILE_ATTRIBUTES             ? "No such file or directory"
              : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0    ? "Is a directory"
                                                                : "a DLL it imports cannot be found";
        break;
    case ERROR_PROC_NOT_FOUND:
        why = "a function it imports is missing from the DLL that should export it";
        break;
    default:
        why = SystemReason(error, path);
    }
    return "cannot load " + path + ": " + why;
}

PluginHost::PluginHost() : path_(BesideThisProgram("VemraKalidor.dll")) {
    module_ = LoadLibraryA(path_.c_str());
    if (!module_) throw ToolError(LoadFailure(path_, GetLastError()));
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
