#include "ClassObject.h"

#include <new>

namespace {

// One plug-in factory seen as a COM class object. The module is never unloaded while the
// framework holds its factories, so there is no server lock to keep.
class CClassObject final : public IClassFactory {
public:
    explicit CClassObject(const FactoryEntry& entry) : entry_(entry) {}

    // ---- IUnknown ----
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid,
                                             void** out) override {  // [any thread] no lock
        if (!out) return E_POINTER;
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {  // [any thread] interlocked
        return static_cast<ULONG>(InterlockedIncrement(&refs_));
    }
    ULONG STDMETHODCALLTYPE Release() override {  // [any thread] interlocked
        LONG refs = InterlockedDecrement(&refs_);
        if (refs == 0) delete this;
        return static_cast<ULONG>(refs);
    }

    // ---- IClassFactory ----
    // [any thread] no lock. The plug-in's object arrives at count 0: the QueryInterface below
    // counts the caller's reference; an object that answers no such interface is destroyed by
    // counting it up and down once.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        IUnknown* object = entry_.CreateObject();
        if (!object) return E_OUTOFMEMORY;
        HRESULT result = object->QueryInterface(iid, out);
        if (FAILED(result)) {
            *out = nullptr;
            object->AddRef();
            object->Release();
        }
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }  // [any thread] no lock

private:
    FactoryEntry entry_;
    volatile LONG refs_ = 0;
};

}  // namespace

HRESULT CreateClassObject(const FactoryEntry& entry, REFIID iid, void** out) {
    *out = nullptr;
    CClassObject* object = new (std::nothrow) CClassObject(entry);
    if (!object) return E_OUTOFMEMORY;
    object->AddRef();
    HRESULT result = object->QueryInterface(iid, out);
    object->Release();
    return result;
}
