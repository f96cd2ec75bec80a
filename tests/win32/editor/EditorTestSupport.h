// What the editor tests share besides Win32TestSupport.h: a host window to embed the page in, a site that counts
// its notices, a recording stand-in for the effect, and reading the page's controls.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "HostWindow.h"
#include "Win32TestSupport.h"

namespace vemra::test {

// A hidden top-level window of the host's, the parent of the page.
class HostWindow : public ::HostWindow {
public:
    HostWindow();
};

// The host's site: counts NotifyChange and can act inside it.
class CountingSite : public IEffectPageSite {
public:
    LONG NotifyChange() override {
        ++notices;
        if (onNotify) onNotify();
        return 0;
    }
    int notices = 0;
    std::function<void()> onNotify;
};

// A stand-in effect of the test's own: answers IUnknown, IDistortionParams and, when asked to,
// IEditNotify; records every property call in order ("put_Frequency", "get_QWidth", ...) and
// holds the values it is given.
class FakeParams : public IDistortionParams, public IEditNotify {
public:
    FakeParams();
    virtual ~FakeParams() = default;

    // What QueryInterface answers for IEditNotify: S_OK by default, E_NOINTERFACE to refuse, or
    // another success code, which the page must not take for an answer.
    HRESULT editNotifyAnswer = S_OK;
    // The read (record-order index) that fails with E_FAIL, or -1 for none.
    int failingRead = -1;
    // Called inside every property call: lets a test look around while the page is calling.
    std::function<void()> onCall;

    EffectState values;
    std::vector<std::string> calls;
    int activates = 0, reverts = 0;
    IEffectPage* lastPage = nullptr;
    LONG refs = 0;

    std::vector<std::string> Writes() const;  // the put_ calls alone, in order
    std::vector<std::string> Reads() const;   // the get_ calls alone, in order

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }  // lives on the test's stack

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override;

    // Each property of the record's list, recorded by name and kept in `values`.
#define VEMRA_FAKE_PROPERTY(Name, Default)                                                         \
    HRESULT STDMETHODCALLTYPE get_##Name(float* v) override { return Get(&EffectState::Name, v); } \
    HRESULT STDMETHODCALLTYPE put_##Name(float v) override { return Put(&EffectState::Name, v); }
    VEMRA_EFFECT_PARAMETERS(VEMRA_FAKE_PROPERTY)
#undef VEMRA_FAKE_PROPERTY

    HRESULT STDMETHODCALLTYPE OnPageActivate(IEffectPage* page) override;
    HRESULT STDMETHODCALLTYPE OnPageRevert(IEffectPage* page) override;

    IUnknown* Unknown() { return static_cast<IDistortionParams*>(this); }

private:
    HRESULT Get(float EffectState::*field, float* v);
    HRESULT Put(float EffectState::*field, float v);
};

// The names of the nine parameters in the order a test expects them.
std::vector<std::string> Named(const char* prefix, std::initializer_list<const char*> names);

// ---- The page's controls -------------------------------------------------------------------

std::string TextOf(HWND page, int id);
int PositionOf(HWND page, int sliderId);
void SetPosition(HWND page, int sliderId, int position);  // no scroll message
// A key press on the slider, as the keyboard gives it: the trackbar moves and sends the page
// its scroll message itself.
void PressKey(HWND page, int sliderId, WPARAM key);

// The value labels and the sliders, in control order.
extern const int kSliderIds[kEffectParameterCount];
extern const int kLabelIds[kEffectParameterCount];

}  // namespace vemra::test
