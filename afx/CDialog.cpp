/*
 * Turns a dialog template into a window tied to its object and feeds the window's messages to the
 * message map. Create passes the object as the creation parameter, DialogProc attaches it on
 * WM_INITDIALOG and from then on finds it by handle until WM_NCDESTROY. A handler that calls
 * Default() goes through DefWindowProc, which re-enters DialogProc once with a flag set.
 */
#include "CDialog.h"

#include <commctrl.h>

#include "ModuleState.h"

BEGIN_MESSAGE_MAP(CDialog, CWnd)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, HWND parent)
    : templateId_(templateId), parent_(parent), passToDialogManager_(false) {}

CDialog::~CDialog() = default;

BOOL CDialog::Create(UINT templateId, HWND parent) {
    if (m_hWnd) return FALSE;  // one window per object
    templateId_ = templateId;
    parent_ = parent;

    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);

    const HINSTANCE resources = AfxGetResourceHandle();
    HRSRC found = ::FindResourceA(resources, MAKEINTRESOURCEA(templateId),
                                  MAKEINTRESOURCEA(5) /* RT_DIALOG */);
    HGLOBAL loaded = found ? ::LoadResource(resources, found) : nullptr;
    auto* dialogTemplate = loaded ? static_cast<LPCDLGTEMPLATEA>(::LockResource(loaded)) : nullptr;
    if (!dialogTemplate) return FALSE;

    HWND window = ::CreateDialogIndirectParamA(resources, dialogTemplate, parent, DialogProc,
                                               reinterpret_cast<LPARAM>(this));
    if (!window) {
        // Does no harm when WM_INITDIALOG never came: with nothing attached it only resets the
        // fields.
        Detach();
        return FALSE;
    }
    return TRUE;
}

BOOL CDialog::OnInitDialog() { return TRUE; }

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    passToDialogManager_ = true;
    const LRESULT result = ::DefDlgProcA(m_hWnd, message, wParam, lParam);
    passToDialogManager_ = false;
    return result;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<CDialog*>(lParam);
        dialog->Attach(window);
        return dialog->OnInitDialog();
    }
    // Messages before WM_INITDIALOG (the font, for one) and after the object let go of the
    // window find no owner and get the default handling.
    auto* dialog = static_cast<CDialog*>(FromHandlePermanent(window));
    if (!dialog) return FALSE;
    if (dialog->passToDialogManager_) {
        // Cleared before the default handling runs, so that messages sent from inside it are
        // routed through the map again.
        dialog->passToDialogManager_ = false;
        return FALSE;
    }
    if (message == WM_NCDESTROY) {
        // Detached first, so that a PostNcDestroy override that deletes the object does not
        // destroy the window a second time.
        dialog->Detach();
        dialog->PostNcDestroy();
        return FALSE;
    }
    LRESULT result = 0;
    if (!dialog->OnWndMsg(message, wParam, lParam, &result)) return FALSE;
    ::SetWindowLongPtrA(window, DWLP_MSGRESULT, result);
    // TRUE only says that the message was handled; the handler's result travels in DWLP_MSGRESULT.
    return TRUE;
}
