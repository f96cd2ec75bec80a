// The framework's six operations. Each is called across the module's edge, so nothing may be
// thrown inside: everything here allocates only from the C heap and throws nothing, so that no
// memory at all is still a result.
#include "CallRecord.h"
#include "ClassObject.h"
#include "FactoryTable.h"
#include "ServerRegistry.h"

// [any thread] no lock held while the plug-in's factory runs.
long __stdcall CActiveMovieManager::GetClassObject(const GUID& classId, const GUID& iid,
                                                   void** out) {
    LONG forced;
    if (TakeForcedResult(VEMRA_OP_GET_CLASS_OBJECT, &forced)) {
        if (out) *out = nullptr;
        return forced;
    }
    if (!out) return E_POINTER;
    *out = nullptr;
    FactoryEntry entry;
    if (!FindFactoryEntry(classId, &entry)) return CLASS_E_CLASSNOTAVAILABLE;
    return CreateClassObject(entry, iid, out);
}

// [any thread] The factories point into the module for good.
long __stdcall CActiveMovieManager::CanUnloadNow() {
    LONG forced;
    if (TakeForcedResult(VEMRA_OP_CAN_UNLOAD_NOW, &forced)) return forced;
    return S_FALSE;
}

// [any thread] Writes the registry keys of every kept factory, naming the module as their server.
long __stdcall CActiveMovieManager::RegisterServer(HINSTANCE module) {
    RecordRegisteredModule(module);
    LONG forced;
    if (TakeForcedResult(VEMRA_OP_REGISTER_SERVER, &forced)) return forced;
    return WriteServerKeys(module);
}

// [any thread] Removes the registry keys of every kept factory.
long __stdcall CActiveMovieManager::UnregisterServer() {
    LONG forced;
    if (TakeForcedResult(VEMRA_OP_UNREGISTER_SERVER, &forced)) return forced;
    return RemoveServerKeys();
}

// [load] Keeps the effect factory under its class id.
long __stdcall CActiveMovieManager::AddFactory(IInPlaceFactory* factory) {
    RecordEffectFactory(factory);
    LONG forced;
    if (TakeForcedResult(VEMRA_OP_ADD_EFFECT_FACTORY, &forced)) {
        if (forced >= 0) AddFactoryEntry(VEMRA_FACTORY_EFFECT, factory);
        return forced;
    }
    return AddFactoryEntry(VEMRA_FACTORY_EFFECT, factory);
}

// [load] Keeps the page factory under its class id.
long __stdcall CActiveMovieManager::AddFactory(IPropPageFactory* factory) {
    RecordPageFactory(factory);
    LONG forced;
    if (TakeForcedResult(VEMRA_OP_ADD_PAGE_FACTORY, &forced)) {
        if (forced >= 0) AddFactoryEntry(VEMRA_FACTORY_PAGE, factory);
        return forced;
    }
    return AddFactoryEntry(VEMRA_FACTORY_PAGE, factory);
}
