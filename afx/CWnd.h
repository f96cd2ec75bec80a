// CWnd: a window handle with the class layer's message routing.
//
// A CWnd either owns its window (a dialog created through it: the window carries a property
// naming the object, so any module of the process finds it with FromHandlePermanent) or is a
// plain view of someone else's window (GetDlgItem, the control of a scroll message), which it
// never destroys.
//
// Messages reach an owning CWnd through its message map: a chain of tables, the derived class's
// first, that name a handler for a message. A message without an entry goes to the default
// handling of the window's class. Only the scroll messages have entries here, since only they
// are handled.
#pragma once

#include <windows.h>

class CWnd;

// A scroll handler: the notification code, the thumb position and the sending control.
using AFX_PMSG_SCROLL = void (CWnd::*)(UINT code, UINT position, CWnd* control);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // 0 ends the table
    AFX_PMSG_SCROLL pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* pBaseMap;  // null for CWnd's own
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// In the class: DECLARE_MESSAGE_MAP(). In its source file:
//   BEGIN_MESSAGE_MAP(CMyDialog, CDialog)
//       ON_WM_VSCROLL()
//   END_MESSAGE_MAP()
#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
        using ThisClass [[maybe_unused]] = theClass;                                  \
        using TheBaseClass = baseClass;                                               \
        static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                       \
    { 0, nullptr }                                                              \
    }                                                                           \
    ;                                                                           \
    static const AFX_MSGMAP map = {TheBaseClass::GetThisMessageMap(), entries}; \
    return &map;                                                                \
    }

#define ON_WM_VSCROLL() {WM_VSCROLL, static_cast<AFX_PMSG_SCROLL>(&ThisClass::OnVScroll)},
#define ON_WM_HSCROLL() {WM_HSCROLL, static_cast<AFX_PMSG_SCROLL>(&ThisClass::OnHScroll)},

class CWnd {
public:
    CWnd();
    // A view of a window that this object does not own.
    explicit CWnd(HWND window);
    // An owning CWnd whose window still exists destroys it.
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd;  // null before creation and once the window is gone

    // [UI thread] The CWnd that owns this window, from any module of the process; null for a
    // window that no CWnd owns.
    static CWnd* FromHandlePermanent(HWND window);

    // [UI thread] A view of the child control with this id (null handle when there is none).
    CWnd GetDlgItem(int id) const;
    // [UI thread] Plain Win32 on m_hWnd.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void SetWindowText(const char* text);
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL ShowWindow(int command);
    // [UI thread] Destroys the window; the platform's result.
    virtual BOOL DestroyWindow();

    // [UI thread] The framework holds a window in a modal state while it runs a modal loop of
    // its own. A plain window takes no part in it.
    virtual void BeginModalState();
    virtual void EndModalState();

protected:
    // [UI thread] Default handlers: both pass the message to the default handling.
    void OnVScroll(UINT code, UINT position, CWnd* control);
    void OnHScroll(UINT code, UINT position, CWnd* control);

    // [UI thread] The message being handled, passed on to the window class's own procedure.
    LRESULT Default();
    // [UI thread] The window class's own handling of a message.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // [UI thread] Routes a message through the message map; FALSE when no entry takes it.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    // [UI thread] Makes this object the owner of a window, or gives the window up.
    void Attach(HWND window);
    void Detach();
    // [UI thread] Called once the window is gone (its last message); nothing by default.
    virtual void PostNcDestroy();

    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

private:
    struct CurrentMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    CurrentMessage current_;  // for Default(); nested messages save and restore it
    bool owner_;              // Attach'ed, as opposed to a view
    // Set by the destructor while a handler runs: a handler may let the last reference to its
    // own object go (a host releasing the page from inside a notification), and then nothing
    // may touch the object on the way out.
    bool* destroyed_;
};
