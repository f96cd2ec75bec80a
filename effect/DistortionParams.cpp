// IDistortionParams: the nine parameters one at a time, and IDispatch over the module's
// shared description of the interface, so late-bound clients reach the same operations.
#include "DistortionEffect.h"

#include "CriticalSectionLock.h"
#include "DistortionTypeInfo.h"
#include "ModuleState.h"

// ---- IDispatch ----------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CDistortionEffect::GetTypeInfoCount(UINT* count) {
    if (count == nullptr) return E_POINTER;
    *count = DistortionTypeInfo() != nullptr ? 1 : 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CDistortionEffect::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
    if (index != 0) return E_INVALIDARG;
    if (info == nullptr) return E_POINTER;
    ITypeInfo* description = DistortionTypeInfo();
    if (description == nullptr) return E_NOTIMPL;
    description->AddRef();  // the caller's own reference; the cache keeps its one
    *info = description;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CDistortionEffect::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count,
                                                           LCID, DISPID* ids) {
    if (ids == nullptr || (names == nullptr && count != 0)) return E_POINTER;
    ITypeInfo* description = DistortionTypeInfo();
    if (description == nullptr) return E_NOTIMPL;
    return description->GetIDsOfNames(names, count, ids);
}

HRESULT STDMETHODCALLTYPE CDistortionEffect::Invoke(DISPID member, REFIID iid, LCID, WORD flags,
                                                    DISPPARAMS* params, VARIANT* result,
                                                    EXCEPINFO* exception, UINT* argumentError) {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (params == nullptr) return E_POINTER;
    ITypeInfo* description = DistortionTypeInfo();
    if (description == nullptr) return E_NOTIMPL;
    // The description calls back into the property operations below through this table.
    return description->Invoke(static_cast<IDistortionParams*>(this), member, flags, params, result,
                               exception, argumentError);
}

// ---- Properties ---------------------------------------------------------------------------
// Each operation runs with the module's own class-library state current, the caller's being
// put back on every way out; the editor page calls them directly through the table.

HRESULT CDistortionEffect::ReadParameter(const float& field, float* value) {
    if (value == nullptr) return E_POINTER;
    CriticalSectionLock held(Lock);
    *value = field;
    return S_OK;
}

// Any value is stored unchanged: no range, no rounding, nobody notified.
HRESULT CDistortionEffect::WriteParameter(float& field, float value) {
    CriticalSectionLock held(Lock);
    field = value;
    return S_OK;
}

#define VEMRA_DEFINE_PROPERTY(Name, Default)                                \
    HRESULT STDMETHODCALLTYPE CDistortionEffect::get_##Name(float* value) { \
        AFX_MANAGE_STATE(AfxGetStaticModuleState());                        \
        return ReadParameter(Params.Name, value);                           \
    }                                                                       \
    HRESULT STDMETHODCALLTYPE CDistortionEffect::put_##Name(float value) {  \
        AFX_MANAGE_STATE(AfxGetStaticModuleState());                        \
        return WriteParameter(Params.Name, value);                          \
    }
VEMRA_EFFECT_PARAMETERS(VEMRA_DEFINE_PROPERTY)
#undef VEMRA_DEFINE_PROPERTY
