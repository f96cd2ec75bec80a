// A small effect plug-in of the framework, for proving that `vemra-host validate` catches what
// it claims. It registers one effect factory at load (no editor page), and its effect does the
// plainest processing there is: each sample clipped to +-1, times OutGain. Correct unless
// VEMRA_FAULT names one fault when it loads:
//   state-overrun    SaveState writes 4 bytes past the 36 it was given
//   leak             the last Release frees nothing
//   process-overrun  Process writes one float past the buffer
//   unlocked-state   LoadState and SaveState copy word by word without the lock
//   null-crash       the get_ reads write through a null out pointer
//   nan-output       a sample at full scale comes out as NaN
//   tls-slot         every load takes a TLS slot that its unload does not give back
//   process-leak     Process keeps a small heap block on every call
//   page-leak        Process commits a page of its own on every call and keeps it
//   x87-precision    Process leaves the x87 at 24-bit precision
//   flush-to-zero    Process leaves flush-to-zero and denormals-are-zero set in MXCSR
//   state-underrun   SaveState writes 4 bytes before the destination it was given
//   process-underrun Process writes one float before the buffer
//   x87-nan          the put_ writes store their float through the x87 (which quiets a
//                    signalling NaN)
//   exit-process     Process ends the process with exit status 3
//   null-call        Process calls through a null function pointer
#include <windows.h>
#include <olectl.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "DistortionParams.h"
#include "EffectState.h"
#include "HostFramework.h"

namespace {

enum class Fault {
    None,
    StateOverrun,
    Leak,
    ProcessOverrun,
    UnlockedState,
    NullCrash,
    NanOutput,
    ProcessLeak,
    PageLeak,
    X87Precision,
    FlushToZero,
    StateUnderrun,
    ProcessUnderrun,
    X87Nan,
    ExitProcess,
    NullCall,
    TlsSlot,
};
Fault g_fault = Fault::None;

Fault FaultFromEnvironment() {
    char name[64] = {};
    if (!GetEnvironmentVariableA("VEMRA_FAULT", name, sizeof name)) return Fault::None;
    static const struct {
        const char* name;
        Fault fault;
    } faults[] = {
        {"state-overrun", Fault::StateOverrun},
        {"leak", Fault::Leak},
        {"process-overrun", Fault::ProcessOverrun},
        {"unlocked-state", Fault::UnlockedState},
        {"null-crash", Fault::NullCrash},
        {"nan-output", Fault::NanOutput},
        {"tls-slot", Fault::TlsSlot},
        {"process-leak", Fault::ProcessLeak},
        {"page-leak", Fault::PageLeak},
        {"x87-precision", Fault::X87Precision},
        {"flush-to-zero", Fault::FlushToZero},
        {"state-underrun", Fault::StateUnderrun},
        {"process-underrun", Fault::ProcessUnderrun},
        {"x87-nan", Fault::X87Nan},
        {"exit-process", Fault::ExitProcess},
        {"null-call", Fault::NullCall},
    };
    for (const auto& entry : faults)
        if (std::strcmp(name, entry.name) == 0) return entry.fault;
    return Fault::None;
}

constexpr GUID kClsidFaultyEffect = {
    0x5A1E0001, 0x7E57, 0x4F00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
// Its parameters are a plain array in the order of the interface, which is the record's.
constexpr int kFields = vemra::kEffectParameterCount;
constexpr int kOutGain = int(offsetof(vemra::EffectState, OutGain) / sizeof(float));

class CFaultyEffect : public IDistortionParams, public IInPlaceEffect, public IEditNotify {
public:
    CFaultyEffect() {
        InitializeCriticalSection(&lock_);
        for (float& value : params_) value = 1.0f;
    }
    virtual ~CFaultyEffect() { DeleteCriticalSection(&lock_); }

    // ---- IUnknown, through all three tables ----
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IInPlaceEffect || iid == IID_IInPlaceEffectAlias ||
            iid == IID_ISpecifyPropertyPages)
            *out = static_cast<IInPlaceEffect*>(this);
        else if (iid == IID_IDispatch || iid == IID_IDistortionParams)
            *out = static_cast<IDistortionParams*>(this);
        else if (iid == IID_IEditNotify)
            *out = static_cast<IEditNotify*>(this);
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&count_));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG count = InterlockedDecrement(&count_);
        if (count == 0 && g_fault != Fault::Leak) delete this;
        return static_cast<ULONG>(count);
    }

    // ---- IDispatch: no type information ----
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // ---- IDistortionParams ----
    // Each property of the record's list reads and writes its slot of params_.
#define FAULTY_INDEX(Name) int(offsetof(vemra::EffectState, Name) / sizeof(float))
#define FAULTY_PROPERTY(Name, Default)                            \
    HRESULT STDMETHODCALLTYPE get_##Name(float* value) override { \
        return Read(FAULTY_INDEX(Name), value);                   \
    }                                                             \
    HRESULT STDMETHODCALLTYPE put_##Name(float value) override {  \
        return Write(FAULTY_INDEX(Name), value);                  \
    }
    VEMRA_EFFECT_PARAMETERS(FAULTY_PROPERTY)
#undef FAULTY_PROPERTY
#undef FAULTY_INDEX

    // ---- IInPlaceEffect ----
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override {
        if (!pages) return E_POINTER;
        pages->cElems = 0;
        pages->pElems = nullptr;
        return S_OK;
    }
    LONG STDMETHODCALLTYPE WaitIdle() override { return Wait(); }
    LONG STDMETHODCALLTYPE WaitIdleEx(DWORD, DWORD, DWORD) override { return Wait(); }
    LONG STDMETHODCALLTYPE GetStateSize() override { return sizeof params_; }
    LONG STDMETHODCALLTYPE SaveState(void* dest, LONG size) override {
        if (!dest || size != static_cast<LONG>(sizeof params_)) return 0;
        if (g_fault == Fault::UnlockedState) {
            CopyWordByWord(static_cast<float*>(dest), params_);
            return 1;
        }
        EnterCriticalSection(&lock_);
        std::memcpy(dest, params_, sizeof params_);
        if (g_fault == Fault::StateOverrun)
            std::memset(static_cast<char*>(dest) + sizeof params_, 0, 4);
        if (g_fault == Fault::StateUnderrun) std::memset(static_cast<char*>(dest) - 4, 0, 4);
        LeaveCriticalSection(&lock_);
        return 1;
    }
    LONG STDMETHODCALLTYPE LoadState(const void* src, LONG size) override {
        if (!src || size != static_cast<LONG>(sizeof params_)) return 0;
        if (g_fault == Fault::UnlockedState) {
            CopyWordByWord(params_, static_cast<const float*>(src));
            return 1;
        }
        EnterCriticalSection(&lock_);
        std::memcpy(params_, src, sizeof params_);
        LeaveCriticalSection(&lock_);
        return 1;
    }
    LONG STDMETHODCALLTYPE CheckFormat(const WAVEFORMATEX* format) override {
        return format && format->wFormatTag == 3 && format->wBitsPerSample == 32 &&
               (format->nChannels == 1 || format->nChannels == 2) && format->nSamplesPerSec > 44000;
    }
    LONG STDMETHODCALLTYPE SetFormat(const WAVEFORMATEX* format) override {
        if (!format) return 0;
        EnterCriticalSection(&lock_);
        channels_ = format->nChannels == 1 ? 1 : 2;
        LeaveCriticalSection(&lock_);
        return 1;
    }
    LONG STDMETHODCALLTYPE WaitIdle2() override { return Wait(); }
    LONG STDMETHODCALLTYPE QueryValue(DWORD, DWORD, LONG* value) override {
        if (value) *value = 0;
        return 0;
    }
    LONG STDMETHODCALLTYPE WaitIdle3() override { return Wait(); }
    LONG STDMETHODCALLTYPE Process(float* samples, LONG frames) override {
        if (!samples || frames <= 0) return 1;
        ProcessFault(samples);
        EnterCriticalSection(&lock_);
        const LONG count = frames * channels_ + (g_fault == Fault::ProcessOverrun ? 1 : 0);
        const float gain = params_[kOutGain];
        for (LONG i = 0; i < count; ++i) {
            const float x = samples[i];
            if (g_fault == Fault::NanOutput && std::fabs(x) == 1.0f) {
                samples[i] = std::nanf("");
                continue;
            }
            samples[i] = (x > 1.0f ? 1.0f : x < -1.0f ? -1.0f : x) * gain;
        }
        LeaveCriticalSection(&lock_);
        return 1;
    }

    // ---- IEditNotify ----
    HRESULT STDMETHODCALLTYPE OnPageActivate(IEffectPage*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnPageRevert(IEffectPage*) override { return S_OK; }

private:
    HRESULT Read(int index, float* value) {
        if (!value && g_fault != Fault::NullCrash) return E_POINTER;
        EnterCriticalSection(&lock_);
        *value = params_[index];
        LeaveCriticalSection(&lock_);
        return S_OK;
    }
    HRESULT Write(int index, float value) {
        EnterCriticalSection(&lock_);
        if (g_fault == Fault::X87Nan)
            asm volatile("flds %1\n\tfstps %0" : "=m"(params_[index]) : "m"(value));
        else
            params_[index] = value;
        LeaveCriticalSection(&lock_);
        return S_OK;
    }
    // The faults of Process that are not about its samples' values.
    static void ProcessFault(float* samples) {
        switch (g_fault) {
        case Fault::ProcessLeak:
            HeapAlloc(GetProcessHeap(), 0, 24);
            break;
        case Fault::PageLeak:
            VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
            break;
        case Fault::X87Precision: {
            unsigned short control;
            asm volatile("fnstcw %0" : "=m"(control));
            control &= ~0x0300;
            asm volatile("fldcw %0" : : "m"(control));
            break;
        }
        case Fault::FlushToZero: {
            unsigned int mxcsr;
            asm volatile("stmxcsr %0" : "=m"(mxcsr));
            mxcsr |= 0x8040;
            asm volatile("ldmxcsr %0" : : "m"(mxcsr));
            break;
        }
        case Fault::ProcessUnderrun:
            samples[-1] = 0.0f;
            break;
        case Fault::ExitProcess:
            ExitProcess(3);
        case Fault::NullCall: {
            void (*volatile nothing)() = nullptr;
            nothing();
            break;
        }
        default:
            break;
        }
    }
    LONG Wait() {
        EnterCriticalSection(&lock_);
        LeaveCriticalSection(&lock_);
        return 1;
    }
    // What a copy looks like when nothing orders it against another thread's.
    static void CopyWordByWord(volatile float* to, const volatile float* from) {
        for (int i = 0; i < kFields; ++i) {
            to[i] = from[i];
            YieldProcessor();
        }
    }

    LONG count_ = 0;
    CRITICAL_SECTION lock_;
    float params_[kFields];
    LONG channels_ = 2;
};

class CFaultyFactory : public IInPlaceFactory, public IFactoryInfo {
public:
    const GUID* GetClassId() override { return &kClsidFaultyEffect; }
    const WCHAR* GetName() override { return L"FaultyPlugin"; }
    IUnknown* CreateInstance() override {
        return static_cast<IDistortionParams*>(new (std::nothrow) CFaultyEffect);
    }
    const char* GetAnsiName() override { return "FaultyPlugin"; }
    const char* GetHelpFile() override { return ""; }
    LONG GetInfoFlag() override { return 1; }
};

CFaultyFactory g_factory;

}  // namespace

STDAPI DllCanUnloadNow() { return CActiveMovieManager::CanUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID classId, REFIID iid, void** out) {
    return CActiveMovieManager::GetClassObject(classId, iid, out);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    g_fault = FaultFromEnvironment();
    if (g_fault == Fault::TlsSlot) TlsAlloc();
    return CActiveMovieManager::AddFactory(static_cast<IInPlaceFactory*>(&g_factory)) >= 0;
}
