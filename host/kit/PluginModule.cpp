/*
 * Loads a DLL by path, keeps the error of a refused load, and creates COM objects through the
 * DLL's exported DllGetClassObject. Create and Factory both go through GetClassObject, which finds
 * its entry point with Export, so while nothing is loaded they fail without calling into the DLL.
 * Describe turns the kept error into words through LoadFailure.
 */
#include "PluginModule.h"

#include "SystemReason.h"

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
        // A DLL must match the bitness of the process that loads it, so the host's own pointer
        // size tells which kind was needed.
        why = sizeof(void*) == 8 ? "not a 64-bit Windows DLL" : "not a 32-bit Windows DLL";
        break;
    case ERROR_MOD_NOT_FOUND:  // the file itself, or a DLL it imports
        // One code covers both cases, so the path's attributes decide: no attributes means no
        // file, and a file that is there points to an import.
        why = attributes == INVALID_FILE_ATTRIBUTES          ? "No such file or directory"
              : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? "Is a directory"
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

PluginModule::PluginModule(std::string path, bool loadNow) : path_(std::move(path)) {
    if (loadNow) Load();
}

PluginModule::~PluginModule() { Free(); }

bool PluginModule::Load() {
    if (module_) return true;
    module_ = LoadLibraryA(path_.c_str());
    // Read straight after the load, before another system call can replace it.
    error_ = module_ ? 0 : GetLastError();
    return module_ != nullptr;
}

void PluginModule::Free() {
    if (module_) FreeLibrary(module_);
    // Nulled so that the destructor after an explicit Free does not free twice, and Load can start
    // again.
    module_ = nullptr;
}

std::string PluginModule::Describe() const {
    return module_ ? path_ + " loaded" : LoadFailure(path_, error_);
}

FARPROC PluginModule::Export(const char* name) const {
    return module_ ? GetProcAddress(module_, name) : nullptr;
}

HRESULT PluginModule::GetClassObject(REFCLSID classId, REFIID iid, void** out) const {
    *out = nullptr;
    using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto getClassObject =
        reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(Export("DllGetClassObject")));
    return getClassObject ? getClassObject(classId, iid, out) : E_UNEXPECTED;
}

ComRef<IClassFactory> PluginModule::Factory(REFCLSID classId) const {
    ComRef<IClassFactory> factory;
    GetClassObject(classId, IID_IClassFactory, factory.OutVoid());
    return factory;
}

HRESULT PluginModule::Create(REFCLSID classId, REFIID iid, void** out) const {
    *out = nullptr;
    ComRef<IClassFactory> factory;
    HRESULT result = GetClassObject(classId, IID_IClassFactory, factory.OutVoid());
    // A success code with a null pointer becomes E_POINTER, so the next line never calls through
    // an empty reference.
    if (SUCCEEDED(result) && !factory) result = E_POINTER;
    if (SUCCEEDED(result)) result = factory->CreateInstance(nullptr, iid, out);
    if (SUCCEEDED(result) && !*out) result = E_POINTER;
    return result;
}
