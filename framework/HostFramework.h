// What the host's plug-in framework, CWDXPX1.dll, declares and this module implements or calls:
// its six static operations, the factory tables it is handed, the effect's and the page's
// processing interfaces and their identities. Tables are declared in slot order. The plug-in
// (module/) and the stand-in framework (host/framework/) both build on this header alone.
//
// Calling conventions matter here: the COM interfaces are __stdcall (the callee pops its
// arguments), while the factory tables and the page site are plain virtual member functions
// (__thiscall on 32-bit, g++'s default there). Every slot takes exactly the argument sizes
// shown; on x86 a wrong count corrupts the caller's stack. x64 has one calling convention for
// all of them, and its pointers and handles are 64-bit; every other value keeps its size.
//
// Each operation says which thread calls it: [audio thread] the host's processing thread,
// [UI thread] the thread that owns the page's window, [any thread] either of them or another,
// [load] the module's load, inside the system's loader lock.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <ocidl.h>

#include <type_traits>

// ---- Interface identities ------------------------------------------------------------------

// IInPlaceEffect answers to two identities; both give the same table.
inline constexpr GUID IID_IInPlaceEffect = {
    0xF7FDEB83, 0xB94C, 0x11CF, {0xBB, 0xF8, 0x00, 0xAA, 0x00, 0xA8, 0x65, 0x8E}};
inline constexpr GUID IID_IInPlaceEffectAlias = {
    0xF7FDEB7A, 0xB94C, 0x11CF, {0xBB, 0xF8, 0x00, 0xAA, 0x00, 0xA8, 0x65, 0x8E}};
inline constexpr GUID IID_IEditNotify = {
    0xD068A6A0, 0xC178, 0x11D0, {0x9A, 0x6D, 0x00, 0xA0, 0xC9, 0x0D, 0xA1, 0xEF}};
// IEffectPage answers to two identities; both give the same table.
inline constexpr GUID IID_IEffectPage = {
    0xB801CE21, 0x67D7, 0x11D0, {0x95, 0x3F, 0x00, 0xAA, 0x00, 0xA7, 0x64, 0x49}};
inline constexpr GUID IID_IEffectPageAlias = {
    0xB27846C0, 0x2F49, 0x11D1, {0x9A, 0x70, 0x00, 0xA0, 0xC9, 0x0D, 0xA1, 0xEF}};

// ---- The effect's processing interface (COM, __stdcall) ------------------------------------

struct IEffectPage;

// Slots 0-3 come from ISpecifyPropertyPages: QueryInterface, AddRef, Release, and GetPages
// ([any thread]), which names the effect's editor pages in memory the caller frees. Results are
// plain 32-bit values: 1 done or accepted, 0 refused. Each operation that reads or writes the
// effect's parameters, format or filter memory holds the effect's one lock while it does, so a
// change lands between two buffers, never inside one.
struct IInPlaceEffect : public ISpecifyPropertyPages {
    // [any thread] Each returns once no buffer is being processed: it takes the lock once.
    virtual LONG STDMETHODCALLTYPE WaitIdle() = 0;                       // 4
    virtual LONG STDMETHODCALLTYPE WaitIdleEx(DWORD, DWORD, DWORD) = 0;  // 5
    // [any thread] The size of a saved state; no lock.
    virtual LONG STDMETHODCALLTYPE GetStateSize() = 0;  // 6
    // [any thread] The parameters into or out of a record of exactly that size; locks.
    virtual LONG STDMETHODCALLTYPE SaveState(void* dest, LONG size) = 0;       // 7
    virtual LONG STDMETHODCALLTYPE LoadState(const void* src, LONG size) = 0;  // 8
    // [any thread] Whether the effect processes this format; changes nothing.
    virtual LONG STDMETHODCALLTYPE CheckFormat(const WAVEFORMATEX* format) = 0;  // 9
    // [any thread] Keeps the format for the next buffers, accepted or not; locks.
    virtual LONG STDMETHODCALLTYPE SetFormat(const WAVEFORMATEX* format) = 0;  // 10
    // [any thread] As WaitIdle.
    virtual LONG STDMETHODCALLTYPE WaitIdle2() = 0;  // 11
    // [any thread] A value named by two numbers, written through the pointer (this effect has
    // none: 0).
    virtual LONG STDMETHODCALLTYPE QueryValue(DWORD, DWORD, LONG* value) = 0;  // 12
    // [any thread] As WaitIdle.
    virtual LONG STDMETHODCALLTYPE WaitIdle3() = 0;  // 13
    // [audio thread] The buffer in place, `frames` frames of the set format; holds the lock for
    // the whole buffer.
    virtual LONG STDMETHODCALLTYPE Process(float* samples, LONG frames) = 0;  // 14
};

// The two notices that the editor page sends to the effect it edits.
struct IEditNotify : public IUnknown {
    // [UI thread] The page has shown the effect's values.
    virtual HRESULT STDMETHODCALLTYPE OnPageActivate(IEffectPage* page) = 0;
    // [UI thread] The page has written its snapshot back.
    virtual HRESULT STDMETHODCALLTYPE OnPageRevert(IEffectPage* page) = 0;
};

// ---- The editor page's interface (COM, __stdcall) and the host's site ----------------------

// The host's site for a page: a plain table of the host's, not a COM interface. The page calls
// only slot 0, with no argument besides the site, and takes no reference on it.
class IEffectPageSite {
public:
    // [UI thread] The page has written parameters into the effect.
    virtual LONG NotifyChange() = 0;
};

// Every argument and result but the pointers and the window is 32 bits wide. The page lives on
// the thread that owns its window:
// the host calls it there, and it calls the effect and the site from there.
struct IEffectPage : public IUnknown {
    // [UI thread] Binds the page to an effect and takes a snapshot of its values.
    virtual LONG STDMETHODCALLTYPE SetObject(IUnknown* object) = 0;  // 3
    // [UI thread] Lets the bound effect go.
    virtual LONG STDMETHODCALLTYPE ClearObject() = 0;  // 4
    // [any thread] Answers 0 and touches nothing.
    virtual LONG STDMETHODCALLTYPE IgnoredRequest(DWORD, DWORD, DWORD, DWORD) = 0;  // 5
    // [UI thread] Shows the effect's values.
    virtual LONG STDMETHODCALLTYPE Activate() = 0;  // 6
    // [UI thread] Writes the snapshot back into the effect.
    virtual LONG STDMETHODCALLTYPE Revert() = 0;  // 7
    // [UI thread] Answers 1.
    virtual LONG STDMETHODCALLTYPE IgnoredNotice(DWORD) = 0;  // 8
    // [UI thread] Writes every slider's value into the effect and takes a new snapshot.
    virtual LONG STDMETHODCALLTYPE Apply() = 0;  // 9
    // [UI thread] Reads the effect's values into the sliders.
    virtual LONG STDMETHODCALLTYPE Refresh() = 0;  // 10
    // [UI thread] The site to notify; the page takes no reference on it.
    virtual LONG STDMETHODCALLTYPE SetSite(IEffectPageSite* site) = 0;  // 11
    // [UI thread] The page's window, a child of `parent`.
    virtual HWND STDMETHODCALLTYPE CreatePageWindow(HWND parent) = 0;  // 12
    // [UI thread] Destroys the page's window, if it has one.
    virtual LONG STDMETHODCALLTYPE DestroyPageWindow() = 0;  // 13
};

// ---- Factory tables handed to the framework (plain virtual member functions) ---------------

// The effect factory. Its object carries a second table, IFactoryInfo, whose pointer directly
// follows this table's pointer: the framework reaches it with FactoryInfoOf. The factory tables
// are structs, as the framework declares them: the struct shows in the decorated names of its
// AddFactory operations.
struct IInPlaceFactory {
    virtual const GUID* GetClassId() = 0;  // [any thread] static data of the module
    virtual const WCHAR* GetName() = 0;    // [any thread] static data of the module
    // [any thread] A new object through its first interface (whose first slots are IUnknown's),
    // count 0, or null.
    virtual IUnknown* CreateInstance() = 0;
};

struct IFactoryInfo {
    virtual const char* GetAnsiName() = 0;  // [any thread] static data of the module
    virtual const char* GetHelpFile() = 0;  // [any thread] static data of the module
    virtual LONG GetInfoFlag() = 0;         // [any thread]
};

inline IFactoryInfo* FactoryInfoOf(IInPlaceFactory* factory) {
    return reinterpret_cast<IFactoryInfo*>(reinterpret_cast<void**>(factory) + 1);
}

// The editor page factory.
struct IPropPageFactory {
    virtual const GUID* GetClassId() = 0;         // [any thread] static data of the module
    virtual const WCHAR* GetName() = 0;           // [any thread] static data of the module
    virtual IEffectPage* CreateInstance() = 0;    // [UI thread] count 0, or null
    virtual HINSTANCE GetResourceInstance() = 0;  // [any thread] where the page's template is
    virtual LONG GetDialogId() = 0;               // [any thread] the page's template
};

// ---- The framework's six operations --------------------------------------------------------

// The framework is a Windows C++ library and exports these six under the Microsoft C++
// decoration of exactly these declarations (static __stdcall members returning long, the
// factories as structs, HINSTANCE as struct HINSTANCE__*). CWDXPX1.def, beside this header
// (CWDXPX1-x64.def in the 64-bit tree), pairs the names g++ gives them with those names: the
// module links an import library made from it, and the stand-in framework exports by it. A
// change here changes g++'s names, and the link fails until CWDXPX1.def follows.
static_assert(std::is_same<HINSTANCE, HINSTANCE__*>::value,
              "HINSTANCE must be struct HINSTANCE__* (STRICT)");

#ifdef VEMRA_BUILDING_FRAMEWORK
#define VEMRA_FRAMEWORK_IMPORT
#else
#define VEMRA_FRAMEWORK_IMPORT __declspec(dllimport)
#endif

class VEMRA_FRAMEWORK_IMPORT CActiveMovieManager {
public:
    // [any thread] Each answers the module's export of the same name, with its arguments.
    static long __stdcall GetClassObject(const GUID&, const GUID&, void**);
    static long __stdcall CanUnloadNow();
    static long __stdcall RegisterServer(HINSTANCE);
    static long __stdcall UnregisterServer();
    // [load] The module's factories, the effect's first; a negative result refuses the load.
    static long __stdcall AddFactory(IInPlaceFactory*);
    static long __stdcall AddFactory(IPropPageFactory*);
};
