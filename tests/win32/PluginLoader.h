// Loads VemraKalidor.dll from the test program's own directory and creates its objects the way a
// host does: LoadLibrary (which loads CWDXPX1.dll from beside it and registers the factories),
// then DllGetClassObject and IClassFactory.
//
//   PluginLoader plugin;
//   ASSERT_TRUE(plugin.Loaded()) << plugin.Describe();
//   ComRef<IInPlaceEffect> effect = plugin.Create<IInPlaceEffect>(CLSID_DistortionEffect, IID_IInPlaceEffect);
//
// The loader frees the DLL when it goes: release every object first.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <string>

// CLSID_DistortionEffect and CLSID_DistortionPage, as a host knows them.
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

    // Asks an object for another of its interfaces; empty when it answers none.
    template <class T, class U>
    static ComRef<T> Query(const ComRef<U>& object, REFIID iid) {
        ComRef<T> other;
        if (object) object->QueryInterface(iid, other.OutVoid());
        return other;
    }

private:
    HMODULE module_;
    DWORD error_ = 0;
};
