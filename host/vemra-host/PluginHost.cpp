/*
 * Turns a failure to load the plug-in, find an export or create an object into a ToolError; only
 * the result of an export that was called goes back to the caller as an HRESULT.
 */
#include "PluginHost.h"

#include "ProgramFolder.h"
#include "SystemReason.h"
#include "ToolError.h"

using vemra::render::ToolError;

PluginHost::PluginHost() : PluginModule(BesideThisProgram("VemraKalidor.dll")) {
    if (!Loaded()) throw ToolError(Describe());
}

void PluginHost::Create(REFCLSID classId, REFIID iid, void** out, const char* what) const {
    if (!Export("DllGetClassObject")) throw ToolError(Path() + ": no DllGetClassObject export");
    // Three arguments select the inherited overload, which the class keeps visible beside this
    // one.
    const HRESULT result = Create(classId, iid, out);
    if (FAILED(result))
        throw ToolError(std::string("cannot create the ") + what + ": " + ResultText(result));
}

HRESULT PluginHost::CallServerExport(const char* name) const {
    using ServerFn = HRESULT(STDAPICALLTYPE*)();
    auto fn = reinterpret_cast<ServerFn>(reinterpret_cast<void*>(Export(name)));
    if (!fn) throw ToolError(Path() + ": no " + name + " export");
    return fn();
}
