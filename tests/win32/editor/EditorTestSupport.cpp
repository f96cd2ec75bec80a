/*
 * Gives the editor tests a recording effect and direct access to the page's controls. The page's
 * property calls arrive in Get and Put, which log a name, run the test's hook and then read or
 * write the shared values; Writes and Reads filter that log, and Named builds the list to compare
 * it with. The control helpers go through dialog ids and window messages, so they see what the
 * page really shows.
 */
#include "EditorTestSupport.h"

#include <commctrl.h>

namespace vemra::test {

// Index i pairs this table with kLabelIds: at i = 4, slider 1004 has its value in label 1013.
const int kSliderIds[kEffectParameterCount] = {1000, 1001, 1002, 1003, 1004,
                                               1005, 1006, 1007, 1008};
const int kLabelIds[kEffectParameterCount] = {1009, 1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017};

// ---- HostWindow ----------------------------------------------------------------------------

HostWindow::HostWindow() : ::HostWindow({"editor test host", 480, 640}) {
    // A constructor cannot use ASSERT, which returns a value, so a failed window marks the test
    // and lets it run on.
    EXPECT_NE(nullptr, get()) << "host window, error " << GetLastError();
}

// ---- FakeParams ----------------------------------------------------------------------------

FakeParams::FakeParams() : values(DefaultEffectState()) {}

HRESULT STDMETHODCALLTYPE FakeParams::QueryInterface(REFIID iid, void** out) {
    *out = nullptr;
    // Both bases carry an IUnknown, so it is always answered with the IDistortionParams face: COM
    // identity needs the same pointer each time.
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IDistortionParams) ||
        IsEqualGUID(iid, IID_IDispatch)) {
        *out = static_cast<IDistortionParams*>(this);
    } else if (IsEqualGUID(iid, IID_IEditNotify)) {
        if (FAILED(editNotifyAnswer)) return editNotifyAnswer;
        *out = static_cast<IEditNotify*>(this);
        // Any success code hands out a counted pointer, S_FALSE included.
        AddRef();
        return editNotifyAnswer;
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeParams::GetTypeInfoCount(UINT* count) {
    *count = 0;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE FakeParams::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE FakeParams::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE FakeParams::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                             EXCEPINFO*, UINT*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeParams::OnPageActivate(IEffectPage* page) {
    ++activates;
    // Kept without a reference, so it serves for comparing and does not keep the page alive.
    lastPage = page;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeParams::OnPageRevert(IEffectPage* page) {
    ++reverts;
    lastPage = page;
    return S_OK;
}

namespace {
// The record-order index of a field.
int IndexOf(float EffectState::*field) {
    // The loop has no end test: the field must be one listed in kEffectParameterFields.
    int i = 0;
    while (kEffectParameterFields[i] != field) ++i;
    return i;
}
}  // namespace

HRESULT FakeParams::Get(float EffectState::*field, float* v) {
    const int index = IndexOf(field);
    // Logged before the hook and the failure check, so a failing read is in calls too.
    calls.push_back(std::string("get_") + kEffectParameterNames[index]);
    if (onCall) onCall();
    // *v is left untouched on failure. The default -1 matches no index.
    if (index == failingRead) return E_FAIL;
    *v = values.*field;
    return S_OK;
}

HRESULT FakeParams::Put(float EffectState::*field, float v) {
    calls.push_back(std::string("put_") + kEffectParameterNames[IndexOf(field)]);
    // The hook runs before the store: during a put of 101 over 100 it still sees 100.
    if (onCall) onCall();
    values.*field = v;
    return S_OK;
}

namespace {
std::vector<std::string> Starting(const std::vector<std::string>& calls, const char* prefix) {
    std::vector<std::string> picked;
    // rfind from position 0 can match only at the start of the name.
    for (const std::string& c : calls)
        if (c.rfind(prefix, 0) == 0) picked.push_back(c);
    return picked;
}
}  // namespace

std::vector<std::string> FakeParams::Writes() const { return Starting(calls, "put_"); }
std::vector<std::string> FakeParams::Reads() const { return Starting(calls, "get_"); }

std::vector<std::string> Named(const char* prefix, std::initializer_list<const char*> names) {
    std::vector<std::string> out;
    for (const char* n : names) out.push_back(std::string(prefix) + n);
    return out;
}

// ---- Controls ------------------------------------------------------------------------------

std::string TextOf(HWND page, int id) {
    // Zeroed first, so a missing control reads as empty; text beyond 255 characters is cut.
    char text[256] = {};
    GetDlgItemTextA(page, id, text, sizeof text);
    return text;
}

int PositionOf(HWND page, int sliderId) {
    return static_cast<int>(SendDlgItemMessageA(page, sliderId, TBM_GETPOS, 0, 0));
}

void SetPosition(HWND page, int sliderId, int position) {
    SendDlgItemMessageA(page, sliderId, TBM_SETPOS, TRUE, position);
}

void PressKey(HWND page, int sliderId, WPARAM key) {
    HWND slider = GetDlgItem(page, sliderId);
    SetFocus(slider);
    // SendMessage returns after the trackbar has handled the key, so the page's reaction can be
    // checked at once. No key release follows.
    SendMessageA(slider, WM_KEYDOWN, key, 0);
}

}  // namespace vemra::test
