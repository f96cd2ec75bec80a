// The editor page: a dialog of nine sliders and their value labels, embedded by the host in a
// window of its own, that edits one effect live through IDistortionParams. Every slider movement
// writes the sliders of its orientation into the effect and tells the host's site; Apply takes a
// new snapshot of the effect's values, Revert writes the last one back.
//
// Everything runs on the thread that owns the page's window; the count is a plain counter. Each
// host-facing operation but IgnoredRequest makes this module's class-library state current for
// the call and puts the caller's back on every way out.
//
// Without a bound object, a site or a window the page calls nothing through the missing pointer
// and touches no control; each operation still answers as it would otherwise (Refresh answers 0
// when it has no object to read).
#pragma once

#include <windows.h>

#include "CDialog.h"
#include "CSliderCtrl.h"
#include "DistortionParams.h"  // generated from DistortionParams.idl
#include "EffectState.h"
#include "HostFramework.h"

class CDistortionPage : public CDialog, public IEffectPage {
public:
    // [UI thread] Template 129, no parent yet; count 0, no object, no site, no window.
    CDistortionPage();
    // [UI thread] Releases the bound object's IDistortionParams, if one is still bound; a window
    // that is still up is destroyed with it.
    ~CDistortionPage() override;

    // ---- IUnknown ----
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;  // [UI thread]
    ULONG STDMETHODCALLTYPE AddRef() override;                                  // [UI thread]
    ULONG STDMETHODCALLTYPE Release() override;  // [UI thread] destroys the page at 0

    // ---- IEffectPage ----
    LONG STDMETHODCALLTYPE SetObject(IUnknown* object) override;  // [UI thread] binds, snapshots
    LONG STDMETHODCALLTYPE ClearObject() override;                // [UI thread] unbinds
    LONG STDMETHODCALLTYPE IgnoredRequest(DWORD, DWORD, DWORD,
                                          DWORD) override;  // [any thread] 0, touches nothing
    LONG STDMETHODCALLTYPE Activate() override;             // [UI thread] shows the effect
    LONG STDMETHODCALLTYPE Revert() override;               // [UI thread] writes the snapshot
    LONG STDMETHODCALLTYPE IgnoredNotice(DWORD) override;   // [UI thread] 1
    LONG STDMETHODCALLTYPE Apply() override;                // [UI thread] writes, snapshots
    LONG STDMETHODCALLTYPE Refresh() override;              // [UI thread] reads into sliders
    LONG STDMETHODCALLTYPE SetSite(IEffectPageSite* site) override;  // [UI thread] no reference
    HWND STDMETHODCALLTYPE CreatePageWindow(HWND parent) override;   // [UI thread]
    LONG STDMETHODCALLTYPE DestroyPageWindow() override;             // [UI thread]

    // ---- CDialog ----
    BOOL OnInitDialog() override;     // [UI thread] sets the slider ranges, no position or label
    void BeginModalState() override;  // [UI thread] disables the page's window
    void EndModalState() override;    // [UI thread] enables it again

protected:
    // [UI thread] Every scroll message of a slider, of whatever kind, rewrites every parameter of
    // its orientation from the current positions, updates their labels and tells the site once.
    void OnVScroll(UINT code, UINT position, CWnd* control);
    void OnHScroll(UINT code, UINT position, CWnd* control);

    DECLARE_MESSAGE_MAP()

private:
    IEffectPage* Self() { return static_cast<IEffectPage*>(this); }
    CSliderCtrl Slider(int id) const { return CSliderCtrl(GetDlgItem(id).m_hWnd); }
    void WriteSliders(const int* sliderIds, int count);  // positions into the effect, with labels
    void ReleaseObject();
    void TakeSnapshot();
    void WriteSnapshot();
    void NotifyEffect(bool revert);  // OnPageActivate or OnPageRevert, when the object answers

    LONG initialised_;  // set at the end of OnInitDialog, never cleared
    LONG refCount_;
    IEffectPageSite* site_;        // the host's; not counted
    IDistortionParams* params_;    // the bound object; one reference while not null
    vemra::EffectState snapshot_;  // undefined until the first successful SetObject
};
