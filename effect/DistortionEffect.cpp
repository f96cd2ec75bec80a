// CDistortionEffect: construction, the shared identity and count, IInPlaceEffect and
// IEditNotify. The automation face is in DistortionParams.cpp.
#include "DistortionEffect.h"

#include <cstring>

#include "ClassIds.h"
#include "CriticalSectionLock.h"

namespace {

// The 18 header bytes of a WAVEFORMATEX; extension bytes are never read.
vemra::StreamFormat HeaderOf(const WAVEFORMATEX* format) {
    // The copy below takes its length from StreamFormat, so padding in that type would shift
    // fields and read past a caller's 18-byte header.
    static_assert(sizeof(vemra::StreamFormat) == 18, "the header is 18 bytes");
    vemra::StreamFormat header;
    std::memcpy(&header, format, sizeof header);
    return header;
}

}  // namespace

// Members initialise in declaration order, not list order: Pi stands before Session in the class,
// so Session receives a value already set. Declaring Pi after it would pass an indeterminate
// float.
CDistortionEffect::CDistortionEffect()
    : Params(vemra::DefaultEffectState()),
      StreamFormat{},
      RefCount(0),
      FilterState{},
      Pi(vemra::kPi),
      Session(vemra::InstructionSet::Auto, vemra::CoefficientRule::AsDefined, Pi) {
    InitializeCriticalSection(&Lock);
}

// Runs from Release at count zero. By then no thread may hold Lock, since deleting an owned
// critical section is undefined.
CDistortionEffect::~CDistortionEffect() { DeleteCriticalSection(&Lock); }

// ---- IUnknown -----------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CDistortionEffect::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    void* face = nullptr;
    // The object has three IUnknown bases at different addresses. COM identity demands one answer,
    // so IID_IUnknown yields the IInPlaceEffect face, whichever face the question comes through.
    if (iid == IID_IUnknown || iid == IID_IInPlaceEffect || iid == IID_IInPlaceEffectAlias ||
        iid == IID_ISpecifyPropertyPages) {
        face = static_cast<IInPlaceEffect*>(this);
    } else if (iid == IID_IDispatch || iid == IID_IDistortionParams) {
        face = static_cast<IDistortionParams*>(this);
    } else if (iid == IID_IEditNotify) {
        face = static_cast<IEditNotify*>(this);
    }
    *out = face;
    // For an unknown iid, *out is already null here and the count stays untouched.
    if (face == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE CDistortionEffect::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&RefCount));
}

ULONG STDMETHODCALLTYPE CDistortionEffect::Release() {
    // The new count is kept in a local because RefCount is gone once delete has run.
    const LONG count = InterlockedDecrement(&RefCount);
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

// ---- IInPlaceEffect -----------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CDistortionEffect::GetPages(CAUUID* pages) {
    if (pages == nullptr) return E_POINTER;
    pages->cElems = 1;
    // The array comes from the COM task allocator because the caller frees it with CoTaskMemFree.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (pages->pElems == nullptr) return E_OUTOFMEMORY;
    pages->pElems[0] = CLSID_DistortionPage;
    return S_OK;
}

// The synchronising slots only wait for a buffer in progress: Process holds Lock throughout.
LONG CDistortionEffect::WaitForBuffer() {
    // Critical sections are recursive: a thread that already holds Lock passes straight through,
    // and another blocks until it is released.
    CriticalSectionLock held(Lock);
    return 1;
}

LONG STDMETHODCALLTYPE CDistortionEffect::WaitIdle() { return WaitForBuffer(); }

LONG STDMETHODCALLTYPE CDistortionEffect::WaitIdleEx(DWORD, DWORD, DWORD) {
    return WaitForBuffer();
}

LONG STDMETHODCALLTYPE CDistortionEffect::GetStateSize() {
    return static_cast<LONG>(vemra::kEffectStateSize);
}

LONG STDMETHODCALLTYPE CDistortionEffect::SaveState(void* dest, LONG size) {
    // The comparison is on signed LONGs, so a negative length is refused here, before the cast to
    // size_t could make it huge.
    if (dest == nullptr || size != static_cast<LONG>(vemra::kEffectStateSize)) return 0;
    CriticalSectionLock held(Lock);
    return vemra::SaveEffectState(Params, dest, static_cast<std::size_t>(size)) ? 1 : 0;
}

LONG STDMETHODCALLTYPE CDistortionEffect::LoadState(const void* src, LONG size) {
    if (src == nullptr || size != static_cast<LONG>(vemra::kEffectStateSize)) return 0;
    // Process takes the same Lock, so it sees the nine fields change together. The filter memory
    // is not reset.
    CriticalSectionLock held(Lock);
    return vemra::LoadEffectState(Params, src, static_cast<std::size_t>(size)) ? 1 : 0;
}

LONG STDMETHODCALLTYPE CDistortionEffect::CheckFormat(const WAVEFORMATEX* format) {
    if (format == nullptr) return 0;
    CriticalSectionLock held(Lock);
    return vemra::IsAcceptedFormat(HeaderOf(format)) ? 1 : 0;
}

// Stores whatever it is given, accepted or not: CheckFormat is the host's question to ask.
LONG STDMETHODCALLTYPE CDistortionEffect::SetFormat(const WAVEFORMATEX* format) {
    if (format == nullptr) return 0;
    // The header is read from the caller's memory before locking, so Lock covers only the
    // assignment.
    const vemra::StreamFormat header = HeaderOf(format);
    CriticalSectionLock held(Lock);
    StreamFormat = header;
    return 1;
}

LONG STDMETHODCALLTYPE CDistortionEffect::WaitIdle2() { return WaitForBuffer(); }

LONG STDMETHODCALLTYPE CDistortionEffect::QueryValue(DWORD, DWORD, LONG* value) {
    CriticalSectionLock held(Lock);
    if (value != nullptr) *value = 0;
    return 0;
}

LONG STDMETHODCALLTYPE CDistortionEffect::WaitIdle3() { return WaitForBuffer(); }

// Lock is held for the whole buffer, so a parameter, state or format change lands between
// two buffers, never inside one.
LONG STDMETHODCALLTYPE CDistortionEffect::Process(float* samples, LONG frames) {
    CriticalSectionLock held(Lock);
    // Checked after locking, so a call with a null buffer still waits for a running one before it
    // returns 1.
    if (samples == nullptr) return 1;
    return Session.Process(Params, StreamFormat, FilterState, samples, frames);
}

// ---- IEditNotify --------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CDistortionEffect::OnPageActivate(IEffectPage*) { return S_OK; }

HRESULT STDMETHODCALLTYPE CDistortionEffect::OnPageRevert(IEffectPage*) { return S_OK; }
