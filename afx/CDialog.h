// CDialog: a modeless dialog built from a template in the resources of the module whose state is
// current on the calling thread (AfxGetResourceHandle), so a plug-in that makes its own state
// current finds its own templates whoever calls it.
//
// The dialog manager's procedure owns the window; ours only routes: WM_INITDIALOG attaches the
// window to its CDialog and runs OnInitDialog, the message map takes what it names, and every
// other message gets the dialog manager's default handling.
#pragma once

#include "CWnd.h"

class CDialog : public CWnd {
public:
    // Remembers the template and the parent for Create(); creates nothing yet.
    explicit CDialog(UINT templateId, HWND parent = nullptr);
    ~CDialog() override;

    // [UI thread] Creates the dialog as a child or owned window of `parent`; OnInitDialog runs
    // inside. FALSE when the template is missing or the window cannot be made. Trackbars and the
    // other bar controls are registered first.
    BOOL Create(UINT templateId, HWND parent);

    // [UI thread] Runs while the dialog is created, with the controls made. TRUE lets the
    // dialog manager set the focus.
    virtual BOOL OnInitDialog();

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    DECLARE_MESSAGE_MAP()

private:
    UINT templateId_;  // as given last, to the constructor or to Create
    HWND parent_;

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Set while Default() hands a message to the dialog manager, which calls DialogProc first:
    // that one call must fall through to the default handling instead of routing again.
    bool passToDialogManager_;
};
