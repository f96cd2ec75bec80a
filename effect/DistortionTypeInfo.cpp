#include "DistortionTypeInfo.h"

#include <windows.h>

#include "DistortionParams.h"  // generated: IID_IDistortionParams, LIBID_VemraKalidorLib

namespace {

// Empty until the first successful load, then filled for good.
ITypeInfo* volatile gCachedTypeInfo = nullptr;

}  // namespace

ITypeInfo* DistortionTypeInfo() {
    // A full-barrier read, so that a description published by another thread is seen whole.
    auto* const slot = reinterpret_cast<PVOID volatile*>(&gCachedTypeInfo);
    if (PVOID cached = InterlockedCompareExchangePointer(slot, nullptr, nullptr)) {
        return static_cast<ITypeInfo*>(cached);
    }

    ITypeLib* library = nullptr;
    if (FAILED(LoadRegTypeLib(LIBID_VemraKalidorLib, 1, 0, 0, &library)) || library == nullptr) {
        return nullptr;
    }
    ITypeInfo* loaded = nullptr;
    const HRESULT found = library->GetTypeInfoOfGuid(IID_IDistortionParams, &loaded);
    library->Release();  // the description keeps what it needs of the library
    if (FAILED(found) || loaded == nullptr) return nullptr;

    // Two threads may both have found the cache empty: the first to publish wins, and the
    // other gives its copy back.
    PVOID winner = InterlockedCompareExchangePointer(slot, loaded, nullptr);
    if (winner != nullptr) {
        loaded->Release();
        return static_cast<ITypeInfo*>(winner);
    }
    return loaded;
}
