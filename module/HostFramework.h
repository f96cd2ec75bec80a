// What the host's plug-in framework, CWDXPX1.dll, declares and this module implements or calls:
// its six static operations, the factory tables it is handed, the effect's and the page's
// processing interfaces and their identities. Tables are declared in slot order.
//
// Calling conventions matter here: the COM interfaces are __stdcall (the callee pops its
// arguments), while the factory tables and the page site are plain virtual member functions
// (__thiscall on 32-bit, g++'s default there). Every slot takes exactly the argument sizes
// shown; a wrong count corrupts the caller's stack.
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

// Slots 0-3 come from ISpecifyPropertyPages: QueryInterface, AddRef, Release, GetPages.
// Results are plain 32-bit values: 1 done or accepted, 0 refused.
struct IInPlaceEffect : public ISpecifyPropertyPages {
    virtual LONG STDMETHODCALLTYPE WaitIdle() = 0;                                  // 4
    virtual LONG STDMETHODCALLTYPE WaitIdleEx(DWORD, DWORD, DWORD) = 0;             // 5
    virtual LONG STDMETHODCALLTYPE GetStateSize() = 0;                              // 6
    virtual LONG STDMETHODCALLTYPE SaveState(void* dest, LONG size) = 0;            // 7
    virtual LONG STDMETHODCALLTYPE LoadState(const void* src, LONG size) = 0;       // 8
    virtual LONG STDMETHODCALLTYPE CheckFormat(const WAVEFORMATEX* format) = 0;     // 9
    virtual LONG STDMETHODCALLTYPE SetFormat(const WAVEFORMATEX* format) = 0;       // 10
    virtual LONG STDMETHODCALLTYPE WaitIdle2() = 0;                                 // 11
    virtual LONG STDMETHODCALLTYPE QueryValue(DWORD, DWORD, LONG* value) = 0;       // 12
    virtual LONG STDMETHODCALLTYPE WaitIdle3() = 0;                                 // 13
    virtual LONG STDMETHODCALLTYPE Process(float* samples, LONG frames) = 0;        // 14
};

// The two notices that the editor page sends to the effect it edits.
struct IEditNotify : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnPageActivate(IEffectPage* page) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnPageRevert(IEffectPage* page) = 0;
};

// ---- The editor page's interface (COM, __stdcall) and the host's site ----------------------

// The host's site for a page: a plain table of the host's, not a COM interface. The page calls
// only slot 0, with no argument besides the site, and takes no reference on it.
class IEffectPageSite {
public:
    virtual LONG NotifyChange() = 0;
};

// Every argument and result is 32 bits wide.
struct IEffectPage : public IUnknown {
    virtual LONG STDMETHODCALLTYPE SetObject(IUnknown* object) = 0;                      // 3
    virtual LONG STDMETHODCALLTYPE ClearObject() = 0;                                    // 4
    virtual LONG STDMETHODCALLTYPE IgnoredRequest(DWORD, DWORD, DWORD, DWORD) = 0;       // 5
    virtual LONG STDMETHODCALLTYPE Activate() = 0;                                       // 6
    virtual LONG STDMETHODCALLTYPE Revert() = 0;                                         // 7
    virtual LONG STDMETHODCALLTYPE IgnoredNotice(DWORD) = 0;                             // 8
    virtual LONG STDMETHODCALLTYPE Apply() = 0;                                          // 9
    virtual LONG STDMETHODCALLTYPE Refresh() = 0;                                        // 10
    virtual LONG STDMETHODCALLTYPE SetSite(IEffectPageSite* site) = 0;                   // 11
    virtual HWND STDMETHODCALLTYPE CreatePageWindow(HWND parent) = 0;                    // 12
    virtual LONG STDMETHODCALLTYPE DestroyPageWindow() = 0;                              // 13
};

// ---- Factory tables handed to the framework (plain virtual member functions) ---------------

// The effect factory. Its object carries a second table, IFactoryInfo, whose pointer directly
// follows this table's pointer: the framework reaches it with FactoryInfoOf. The factory tables
// are structs, as the framework declares them: the struct shows in the decorated names of its
// AddFactory operations.
struct IInPlaceFactory {
    virtual const GUID* GetClassId() = 0;
    virtual const WCHAR* GetName() = 0;
    // A new object through its first interface (whose first slots are IUnknown's), count 0,
    // or null.
    virtual IUnknown* CreateInstance() = 0;
};

struct IFactoryInfo {
    virtual const char* GetAnsiName() = 0;
    virtual const char* GetHelpFile() = 0;
    virtual LONG GetInfoFlag() = 0;
};

inline IFactoryInfo* FactoryInfoOf(IInPlaceFactory* factory) {
    return reinterpret_cast<IFactoryInfo*>(reinterpret_cast<void**>(factory) + 1);
}

// The editor page factory.
struct IPropPageFactory {
    virtual const GUID* GetClassId() = 0;
    virtual const WCHAR* GetName() = 0;
    virtual IEffectPage* CreateInstance() = 0;  // count 0, or null
    virtual HINSTANCE GetResourceInstance() = 0;
    virtual LONG GetDialogId() = 0;
};

// ---- The framework's six operations --------------------------------------------------------

// The framework is a Windows C++ library and exports these six under the Microsoft C++
// decoration of exactly these declarations (static __stdcall members returning long, the
// factories as structs, HINSTANCE as struct HINSTANCE__*). CWDXPX1.def, beside this header,
// pairs the names g++ gives them with those names: the module links an import library made from
// it, and the stand-in framework exports by it. A change here changes g++'s names, and the link
// fails until CWDXPX1.def follows.
static_assert(std::is_same<HINSTANCE, HINSTANCE__*>::value, "HINSTANCE must be struct HINSTANCE__* (STRICT)");

#ifdef VEMRA_BUILDING_FRAMEWORK
#define VEMRA_FRAMEWORK_IMPORT
#else
#define VEMRA_FRAMEWORK_IMPORT __declspec(dllimport)
#endif

class VEMRA_FRAMEWORK_IMPORT CActiveMovieManager {
public:
    static long __stdcall GetClassObject(const GUID&, const GUID&, void**);
    static long __stdcall CanUnloadNow();
    static long __stdcall RegisterServer(HINSTANCE);
    static long __stdcall UnregisterServer();
    static long __stdcall AddFactory(IInPlaceFactory*);
    static long __stdcall AddFactory(IPropPageFactory*);
};
