// What the tests through VemraKalidor.dll share: the module's class ids as a host knows them,
// one COM reference, the DLL loaded from beside the test program as a host loads it (which
// loads CWDXPX1.dll from beside it and registers the factories), fresh objects from its class
// factories, and the effect's answers that many tests read: its count, its saved state, its
// other interfaces. With CoreTestSupport.h, for exact comparison and the reference numbers.
//
//   PluginLoader plugin;                         // or Plugin(), loaded once for the program
//   ASSERT_TRUE(plugin.Loaded()) << plugin.Describe();
//   ComRef<IInPlaceEffect> effect = plugin.Create<IInPlaceEffect>(kClsidDistortionEffect, IID_IInPlaceEffect);
//
// A loader frees the DLL when it goes: release every object first.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CoreTestSupport.h"
#include "DistortionParams.h"  // generated from DistortionParams.idl
#include "EffectState.h"
#include "HostFramework.h"
#include "StreamFormat.h"

// ---- The DLL as a host loads it (global names, as the module tests use them) -------------

// CLSID_DistortionEffect and CLSID_DistortionPage, written out as a host knows them, so that
// the module's own ClassIds.h is checked rather than trusted.
inline constexpr GUID kClsidDistortionEffect = {
    0x37AF4202, 0x97BE, 0x11D4, {0xA7, 0x50, 0x00, 0x80, 0xAD, 0x8B, 0xD1, 0xC4}};
inline constexpr GUID kClsidDistortionPage = {
    0x37AF4203, 0x97BE, 0x11D4, {0xA7, 0x50, 0x00, 0x80, 0xAD, 0x8B, 0xD1, 0xC4}};

// One COM reference, released when it goes.
template <class T>
class ComRef {
public:
    ComRef() = default;
    explicit ComRef(T* p) : p_(p) {}  // takes over a reference the caller owns
    ComRef(const ComRef& other) : p_(other.p_) { if (p_) p_->AddRef(); }
    ComRef(ComRef&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    ComRef& operator=(ComRef other) noexcept { T* old = p_; p_ = other.p_; other.p_ = old; return *this; }
    ~ComRef() { Reset(); }

    void Reset() { if (p_) { T* p = p_; p_ = nullptr; p->Release(); } }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // The slot for an out argument; whatever was held is released first.
    T** Out() { Reset(); return &p_; }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }

private:
    T* p_ = nullptr;
};

// The full path of a file in the directory of the running program.
inline std::wstring BesideTestProgram(const wchar_t* file) {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, length);
    size_t slash = dir.find_last_of(L"\\/");
    dir.resize(slash == std::wstring::npos ? 0 : slash + 1);
    return dir + file;
}

class PluginLoader {
public:
    using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

    PluginLoader() : module_(LoadLibraryW(BesideTestProgram(L"VemraKalidor.dll").c_str())) {
        error_ = module_ ? 0 : GetLastError();
    }
    ~PluginLoader() { if (module_) FreeLibrary(module_); }
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    bool Loaded() const { return module_ != nullptr; }
    HMODULE Module() const { return module_; }
    DWORD LoadError() const { return error_; }
    std::string Describe() const {
        return module_ ? "VemraKalidor.dll loaded"
                       : "VemraKalidor.dll did not load, error " + std::to_string(error_);
    }

    // DllGetClassObject as the DLL exports it; E_UNEXPECTED when the DLL is not loaded.
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) const {
        *out = nullptr;
        auto fn = module_ ? reinterpret_cast<GetClassObjectFn>(
                                reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")))
                          : nullptr;
        return fn ? fn(clsid, iid, out) : E_UNEXPECTED;
    }

    ComRef<IClassFactory> Factory(REFCLSID clsid) const {
        ComRef<IClassFactory> factory;
        GetClassObject(clsid, IID_IClassFactory, factory.OutVoid());
        return factory;
    }

    // A new object of the class, asked for one interface; empty on any failure.
    template <class T>
    ComRef<T> Create(REFCLSID clsid, REFIID iid) const {
        ComRef<T> object;
        ComRef<IClassFactory> factory = Factory(clsid);
        if (factory) factory->CreateInstance(nullptr, iid, object.OutVoid());
        return object;
    }

private:
    HMODULE module_;
    DWORD error_ = 0;
};

// ---- Objects and their answers ------------------------------------------------------------

namespace vemra::test {

// The DLL, loaded once for the whole test program and freed at exit, after every test has
// released its objects.
inline const PluginLoader& Plugin() {
    static PluginLoader plugin;
    return plugin;
}

// A new object through the DLL's class factory, held by the one reference that the factory's
// QueryInterface counted.
template <class T>
ComRef<T> NewObject(REFCLSID clsid, REFIID iid, const char* what) {
    const PluginLoader& plugin = Plugin();
    EXPECT_TRUE(plugin.Loaded()) << plugin.Describe();
    ComRef<T> object = plugin.Create<T>(clsid, iid);
    EXPECT_TRUE(object) << "no " << what << " from the class factory";
    return object;
}
inline ComRef<IInPlaceEffect> NewEffect() {
    return NewObject<IInPlaceEffect>(kClsidDistortionEffect, IID_IInPlaceEffect, "effect");
}
inline ComRef<IEffectPage> NewPage() {
    return NewObject<IEffectPage>(kClsidDistortionPage, IID_IEffectPage, "page");
}

// The object's other interface, by identity; fails the test when it is refused.
template <class T>
ComRef<T> Query(IUnknown* object, REFIID iid) {
    ComRef<T> face;
    const HRESULT hr = object->QueryInterface(iid, face.OutVoid());
    EXPECT_EQ(S_OK, hr) << "QueryInterface";
    return face;
}

inline ComRef<IDistortionParams> ParamsOf(IUnknown* effect) {
    return Query<IDistortionParams>(effect, IID_IDistortionParams);
}

// The count as it stands, read by AddRef and put back by Release.
inline ULONG CountOf(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// The effect's parameter block as SaveState gives it, and back in through LoadState.
inline EffectState SavedState(IInPlaceEffect* effect) {
    EffectState state{};
    EXPECT_EQ(1, effect->SaveState(&state, sizeof state)) << "SaveState";
    return state;
}
inline void LoadState(IInPlaceEffect* effect, const EffectState& state) {
    EXPECT_EQ(1, effect->LoadState(&state, sizeof state)) << "LoadState";
}

// The header a host passes for a stream.
inline WAVEFORMATEX WaveFormat(const StreamFormat& header) {
    WAVEFORMATEX format;
    static_assert(sizeof(StreamFormat) == 18, "the header's 18 bytes");
    std::memcpy(&format, &header, sizeof header);
    return format;
}
inline WAVEFORMATEX FloatFormat(WORD channels, DWORD rate) {
    return WaveFormat(FloatStreamFormat(channels, rate));
}

}  // namespace vemra::test
