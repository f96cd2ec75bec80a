// `vemra-host register` and `unregister`: the type library beside the DLL (which the DLL does
// not register itself), then the DLL's own server registration; and the reverse.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>

#include "Commands.h"
#include "PluginHost.h"
#include "ProgramFolder.h"
#include "TextConversion.h"
#include "SystemReason.h"
#include "ToolError.h"

using vemra::render::ToolError;

namespace {

// COM for the calls of one command.
class ComScope {
public:
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }

private:
    HRESULT result_;
};

std::string TypeLibraryPath() { return BesideThisProgram("VemraKalidor.tlb"); }

}  // namespace

int RegisterCommand() {
    ComScope com;
    const std::string tlbPath = TypeLibraryPath();
    ITypeLib* library = nullptr;
    HRESULT result = LoadTypeLibEx(Widen(tlbPath).c_str(), REGKIND_REGISTER, &library);
    if (FAILED(result)) throw ToolError("cannot register " + tlbPath + ": " + ResultText(result));
    library->Release();

    PluginHost plugin;
    result = plugin.CallServerExport("DllRegisterServer");
    if (FAILED(result))
        throw ToolError("cannot register " + plugin.Path() + ": " + ResultText(result));
    std::printf("registered %s\nregistered %s\n", tlbPath.c_str(), plugin.Path().c_str());
    return 0;
}

int UnregisterCommand() {
    ComScope com;
    PluginHost plugin;
    HRESULT result = plugin.CallServerExport("DllUnregisterServer");
    if (FAILED(result))
        throw ToolError("cannot unregister " + plugin.Path() + ": " + ResultText(result));

    // The library's identity and version come from the file itself.
    const std::string tlbPath = TypeLibraryPath();
    ITypeLib* library = nullptr;
    result = LoadTypeLibEx(Widen(tlbPath).c_str(), REGKIND_NONE, &library);
    if (FAILED(result)) throw ToolError("cannot read " + tlbPath + ": " + ResultText(result));
    TLIBATTR* attributes = nullptr;
    result = library->GetLibAttr(&attributes);
    if (SUCCEEDED(result)) {
        // Unregistering what is not registered leaves things as wanted.
        BSTR registeredPath = nullptr;
        if (SUCCEEDED(QueryPathOfRegTypeLib(attributes->guid, attributes->wMajorVerNum,
                                            attributes->wMinorVerNum, attributes->lcid,
                                            &registeredPath))) {
            SysFreeString(registeredPath);
            result =
                UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum,
                                  attributes->wMinorVerNum, attributes->lcid, attributes->syskind);
        }
        library->ReleaseTLibAttr(attributes);
    }
    library->Release();
    if (FAILED(result)) throw ToolError("cannot unregister " + tlbPath + ": " + ResultText(result));
    std::printf("unregistered %s\nunregistered %s\n", plugin.Path().c_str(), tlbPath.c_str());
    return 0;
}
