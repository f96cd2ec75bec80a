#include "DistortionPage.h"

#include <iterator>

#include "CSliderCtrl.h"
#include "CString.h"
#include "ControlMapping.h"
#include "DistortionProperties.h"
#include "FixedFloatingPoint.h"
#include "ModuleState.h"
#include "resource.h"

namespace {

using vemra::DistortionProperty;
using vemra::kDistortionProperties;

// The orders in which the page visits its sliders. The ranges, Apply, the snapshot and its
// write-back all go gains before exponents, with the output gain after the band gains.
const int kVerticalSliders[] = {IDC_LOWGAIN, IDC_MIDGAIN, IDC_HIGHGAIN,
                                IDC_LOWDIST, IDC_MIDDIST, IDC_HIGHDIST};
const int kHorizontalSliders[] = {IDC_FREQUENCY, IDC_QWIDTH, IDC_OUTGAIN};
const int kApplyOrder[] = {IDC_FREQUENCY, IDC_QWIDTH,  IDC_LOWGAIN, IDC_MIDGAIN, IDC_HIGHGAIN,
                           IDC_OUTGAIN,   IDC_LOWDIST, IDC_MIDDIST, IDC_HIGHDIST};
// Refresh shows the gains first, then the exponents, then the filter.
const int kRefreshOrder[] = {IDC_LOWGAIN, IDC_MIDGAIN,  IDC_HIGHGAIN,  IDC_OUTGAIN, IDC_LOWDIST,
                             IDC_MIDDIST, IDC_HIGHDIST, IDC_FREQUENCY, IDC_QWIDTH};
// Every order visits every slider; the two scroll orders share them out by direction.
static_assert(std::size(kApplyOrder) == vemra::kEffectParameterCount, "Apply visits every slider");
static_assert(std::size(kRefreshOrder) == vemra::kEffectParameterCount,
              "Refresh shows every slider");
static_assert(std::size(kVerticalSliders) + std::size(kHorizontalSliders) ==
                  vemra::kEffectParameterCount,
              "each slider scrolls one way");

// The read and write operation of a slider's parameter, and its field in a record (the
// snapshot, a Refresh's reading).
const DistortionProperty& PropertyOf(const vemra::SliderRow& slider) {
    return kDistortionProperties[slider.Parameter];
}

CString LabelString(const vemra::LabelText& label) {
    CString text;
    if (label.IsInteger)
        text.Format(label.Format, label.Integer);
    else
        text.Format(label.Format, label.Number);
    return text;
}

// The page's numbers: 10^x, log10 and the "%g" texts would follow the host thread's
// floating-point state, so each is worked out in the fixed environment, whatever the
// operation or message that asks. Only the arithmetic runs there: the calls out to the effect,
// the controls and the site run in the host's own.
struct ShownReading {
    float Value;
    CString Label;
};
struct ShownSetting {
    int Position;
    CString Label;
};

VEMRA_FIXED_FP_WORK ShownReading ReadFixed(vemra::SliderRule rule, int position) {
    const vemra::SliderReading reading = vemra::ReadSlider(rule, position);
    return {reading.Value, LabelString(reading.Label)};
}

VEMRA_FIXED_FP_WORK ShownSetting SetFixed(vemra::SliderRule rule, const float* value) {
    const vemra::SliderSetting setting = vemra::SetSlider(rule, *value);
    return {setting.Position, LabelString(setting.Label)};
}

// The value and label of a slider's position (the forward rule).
ShownReading Reading(const vemra::SliderRow& slider, int position) {
    return vemra::InFixedFloatingPoint(ReadFixed, slider.Rule, position);
}

// The position and label for a parameter's value (the inverse rule). The value goes by address,
// so that not even a load of it into the x87 happens outside the fixed environment.
ShownSetting Setting(const vemra::SliderRow& slider, const float& value) {
    return vemra::InFixedFloatingPoint(SetFixed, slider.Rule, &value);
}

}  // namespace

BEGIN_MESSAGE_MAP(CDistortionPage, CDialog)
    ON_WM_VSCROLL()
    ON_WM_HSCROLL()
END_MESSAGE_MAP()

CDistortionPage::CDistortionPage()
    : CDialog(IDD_DISTORTION_PAGE, nullptr),
      initialised_(0),
      refCount_(0),
      site_(nullptr),
      params_(nullptr),
      snapshot_() {}

// A host that lets the page go without ClearObject would otherwise keep the effect alive. A
// window still up goes with the dialog base.
CDistortionPage::~CDistortionPage() { ReleaseObject(); }

// ---- IUnknown ------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CDistortionPage::QueryInterface(REFIID iid, void** out) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (!out) return E_POINTER;  // as the effect answers: a refusal, never a write through null
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IEffectPage) ||
        IsEqualGUID(iid, IID_IEffectPageAlias)) {
        *out = Self();
        ++refCount_;
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CDistortionPage::AddRef() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return static_cast<ULONG>(++refCount_);
}

ULONG STDMETHODCALLTYPE CDistortionPage::Release() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    const LONG count = --refCount_;
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

// ---- IEffectPage ---------------------------------------------------------------------------

LONG STDMETHODCALLTYPE CDistortionPage::SetObject(IUnknown* object) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (!object) return 0;  // the bound object stays bound
    ReleaseObject();
    void* params = nullptr;
    if (FAILED(object->QueryInterface(IID_IDistortionParams, &params)) || !params) return 0;
    params_ = static_cast<IDistortionParams*>(params);
    TakeSnapshot();
    return 1;
}

LONG STDMETHODCALLTYPE CDistortionPage::ClearObject() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    ReleaseObject();
    return 1;
}

LONG STDMETHODCALLTYPE CDistortionPage::IgnoredRequest(DWORD, DWORD, DWORD, DWORD) { return 0; }

LONG STDMETHODCALLTYPE CDistortionPage::Activate() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    Refresh();
    NotifyEffect(false);
    return 1;
}

LONG STDMETHODCALLTYPE CDistortionPage::Revert() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    NotifyEffect(true);
    WriteSnapshot();
    return 1;  // the sliders keep showing the edited positions until the next Refresh
}

LONG STDMETHODCALLTYPE CDistortionPage::IgnoredNotice(DWORD) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return 1;
}

LONG STDMETHODCALLTYPE CDistortionPage::Apply() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (!params_) return 1;
    // With no window there are no positions to write: what the effect holds becomes the
    // snapshot as it stands.
    if (m_hWnd) {
        for (int id : kApplyOrder) {
            const vemra::SliderRow& slider = *vemra::FindSlider(id);
            const int position = Slider(id).GetPos();
            (params_->*PropertyOf(slider).Put)(Reading(slider, position).Value);
        }
    }
    TakeSnapshot();
    return 1;
}

LONG STDMETHODCALLTYPE CDistortionPage::Refresh() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (!initialised_) return 1;
    if (!params_) return 0;
    vemra::EffectState values;
    for (const DistortionProperty& property : kDistortionProperties)
        if (FAILED((params_->*property.Get)(&(values.*property.Field)))) return 0;
    if (!m_hWnd) return 1;
    for (int id : kRefreshOrder) {
        const vemra::SliderRow& slider = *vemra::FindSlider(id);
        const ShownSetting setting = Setting(slider, values.*PropertyOf(slider).Field);
        Slider(id).SetPos(setting.Position);
        GetDlgItem(slider.LabelId).SetWindowText(setting.Label);
    }
    return 1;
}

LONG STDMETHODCALLTYPE CDistortionPage::SetSite(IEffectPageSite* site) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    site_ = site;
    return 1;
}

HWND STDMETHODCALLTYPE CDistortionPage::CreatePageWindow(HWND parent) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return Create(IDD_DISTORTION_PAGE, parent) ? m_hWnd : nullptr;
}

LONG STDMETHODCALLTYPE CDistortionPage::DestroyPageWindow() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return DestroyWindow();
}

// ---- The dialog ----------------------------------------------------------------------------

BOOL CDistortionPage::OnInitDialog() {
    CDialog::OnInitDialog();
    for (int id : kApplyOrder) {
        const vemra::SliderRow& slider = *vemra::FindSlider(id);
        Slider(id).SetRange(slider.Minimum, slider.Maximum, TRUE);
    }
    initialised_ = 1;
    return TRUE;
}

void CDistortionPage::BeginModalState() {
    if (m_hWnd) EnableWindow(FALSE);
}

void CDistortionPage::EndModalState() {
    if (m_hWnd) EnableWindow(TRUE);
}

void CDistortionPage::OnVScroll(UINT code, UINT position, CWnd* control) {
    CDialog::OnVScroll(code, position, control);
    WriteSliders(kVerticalSliders, int(std::size(kVerticalSliders)));
}

void CDistortionPage::OnHScroll(UINT code, UINT position, CWnd* control) {
    CDialog::OnHScroll(code, position, control);
    WriteSliders(kHorizontalSliders, int(std::size(kHorizontalSliders)));
}

// ---- Helpers -------------------------------------------------------------------------------

void CDistortionPage::WriteSliders(const int* sliderIds, int count) {
    for (int i = 0; i < count; ++i) {
        const vemra::SliderRow& slider = *vemra::FindSlider(sliderIds[i]);
        const int position = Slider(slider.SliderId).GetPos();
        const ShownReading reading = Reading(slider, position);
        if (params_) (params_->*PropertyOf(slider).Put)(reading.Value);
        GetDlgItem(slider.LabelId).SetWindowText(reading.Label);
    }
    if (site_) site_->NotifyChange();
}

void CDistortionPage::ReleaseObject() {
    if (!params_) return;
    IDistortionParams* params = params_;
    params_ = nullptr;
    params->Release();
}

// Reads straight into the snapshot, in Apply's order; a read that fails leaves what it left.
void CDistortionPage::TakeSnapshot() {
    if (!params_) return;
    for (int id : kApplyOrder) {
        const DistortionProperty& property = PropertyOf(*vemra::FindSlider(id));
        (params_->*property.Get)(&(snapshot_.*property.Field));
    }
}

void CDistortionPage::WriteSnapshot() {
    if (!params_) return;
    for (int id : kApplyOrder) {
        const DistortionProperty& property = PropertyOf(*vemra::FindSlider(id));
        (params_->*property.Put)(snapshot_.*property.Field);
    }
}

void CDistortionPage::NotifyEffect(bool revert) {
    if (!params_) return;
    void* notify = nullptr;
    const HRESULT answer = params_->QueryInterface(IID_IEditNotify, &notify);
    if (FAILED(answer) || !notify) return;
    IEditNotify* editNotify = static_cast<IEditNotify*>(notify);
    // Only an exact S_OK counts as an answer; a success code of another kind is not taken for
    // one, but it has counted a reference all the same, which goes back.
    if (answer == S_OK) {
        if (revert)
            editNotify->OnPageRevert(Self());
        else
            editNotify->OnPageActivate(Self());
    }
    editNotify->Release();
}
