// The four COM server exports (ordinals in VemraKalidor.def). Each passes its arguments to the
// framework and returns its result unchanged; none switches the module state.
#include <windows.h>
#include <olectl.h>

#include "HostFramework.h"
#include "PluginApp.h"

STDAPI DllCanUnloadNow() { return CActiveMovieManager::CanUnloadNow(); }  // [any thread]

STDAPI DllGetClassObject(REFCLSID classId, REFIID iid, void** out) {  // [any thread]
    return CActiveMovieManager::GetClassObject(classId, iid, out);
}

STDAPI DllRegisterServer() {
    return CActiveMovieManager::RegisterServer(ModuleInstance());
}  // [any thread]

STDAPI DllUnregisterServer() { return CActiveMovieManager::UnregisterServer(); }  // [any thread]
