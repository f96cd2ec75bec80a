// The effect object: the parameter block, the stream format, the filter memory and the lock,
// with its three COM faces. Each interface's operations are declared in slot order, so the
// class reads like the tables it implements. All slots are __stdcall: the callee pops its
// arguments, so each takes exactly the sizes its table gives.
#pragma once

#include <windows.h>

#include "StreamSession.h"
#include "DistortionParams.h"  // generated from DistortionParams.idl
#include "EffectState.h"
#include "HostFramework.h"
#include "StreamFormat.h"

class CDistortionEffect : public IDistortionParams, public IInPlaceEffect, public IEditNotify {
public:
    // Count 0: the creator's first QueryInterface or AddRef counts its reference.
    CDistortionEffect();

    // ---- IUnknown, shared by all three tables ----
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid,
                                             void** out) override;  // [any thread] no lock
    ULONG STDMETHODCALLTYPE AddRef() override;   // [any thread] no lock, interlocked
    ULONG STDMETHODCALLTYPE Release() override;  // [any thread] no lock, interlocked

    // ---- IDistortionParams: IDispatch over the module's type-information cache ----
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;  // [any thread] no lock
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID,
                                          ITypeInfo** info) override;  // [any thread] no lock
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override;  // [any thread] no lock
    HRESULT STDMETHODCALLTYPE
    Invoke(DISPID member, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
           EXCEPINFO* exception,
           UINT* argumentError) override;  // [any thread] no lock; the properties lock

    // ---- IDistortionParams: slots 7 to 24, one parameter per call in record order ----
    // For each parameter of EffectState.h's list, get_Frequency then put_Frequency, get_QWidth
    // then put_QWidth, and so on to put_OutGain: [any thread] locks Lock for that field alone.
#define VEMRA_DECLARE_PROPERTY(Name, Default)                    \
    HRESULT STDMETHODCALLTYPE get_##Name(float* value) override; \
    HRESULT STDMETHODCALLTYPE put_##Name(float value) override;
    VEMRA_EFFECT_PARAMETERS(VEMRA_DECLARE_PROPERTY)
#undef VEMRA_DECLARE_PROPERTY

    // The object's one operation of its own, next in the first table: only Release calls it.
    virtual ~CDistortionEffect();

    // ---- IInPlaceEffect (after ISpecifyPropertyPages' GetPages) ----
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;        // [any thread] no lock
    LONG STDMETHODCALLTYPE WaitIdle() override;                        // [any thread] locks Lock
    LONG STDMETHODCALLTYPE WaitIdleEx(DWORD, DWORD, DWORD) override;   // [any thread] locks Lock
    LONG STDMETHODCALLTYPE GetStateSize() override;                    // [any thread] no lock
    LONG STDMETHODCALLTYPE SaveState(void* dest, LONG size) override;  // [any thread] locks Lock
    LONG STDMETHODCALLTYPE LoadState(const void* src,
                                     LONG size) override;  // [any thread] locks Lock
    LONG STDMETHODCALLTYPE
    CheckFormat(const WAVEFORMATEX* format) override;  // [any thread] locks Lock
    LONG STDMETHODCALLTYPE
    SetFormat(const WAVEFORMATEX* format) override;  // [any thread] locks Lock
    LONG STDMETHODCALLTYPE WaitIdle2() override;     // [any thread] locks Lock
    LONG STDMETHODCALLTYPE QueryValue(DWORD, DWORD,
                                      LONG* value) override;  // [any thread] locks Lock
    LONG STDMETHODCALLTYPE WaitIdle3() override;              // [any thread] locks Lock
    LONG STDMETHODCALLTYPE
    Process(float* samples, LONG frames) override;  // [audio thread] locks Lock for the buffer

    // ---- IEditNotify: the editor page's notices, accepted and otherwise ignored ----
    HRESULT STDMETHODCALLTYPE OnPageActivate(IEffectPage* page) override;  // [UI thread] no lock
    HRESULT STDMETHODCALLTYPE OnPageRevert(IEffectPage* page) override;    // [UI thread] no lock

private:
    CDistortionEffect(const CDistortionEffect&) = delete;
    CDistortionEffect& operator=(const CDistortionEffect&) = delete;

    HRESULT ReadParameter(const float& field, float* value);  // [any thread] locks Lock
    HRESULT WriteParameter(float& field, float value);        // [any thread] locks Lock
    LONG WaitForBuffer();                                     // [any thread] locks Lock

    vemra::EffectState Params;         // guarded by Lock
    vemra::StreamFormat StreamFormat;  // guarded by Lock; all zero until the first SetFormat
    volatile LONG RefCount;            // interlocked, not guarded by Lock
    CRITICAL_SECTION Lock;
    vemra::FilterState FilterState;  // guarded by Lock; only Process changes it
    float Pi;                        // set once at construction, then only read
    vemra::StreamSession Session;    // guarded by Lock; only Process uses it; runs at Pi
};
