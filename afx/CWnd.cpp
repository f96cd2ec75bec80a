#include "CWnd.h"

namespace {

// The property that names a window's owning CWnd. A window property is visible to every module
// of the process, so a host that links its own copy of this layer finds the plug-in's objects.
const char kOwnerProperty[] = "VemraAfx.CWnd";

}  // namespace

CWnd::CWnd() : m_hWnd(nullptr), current_{0, 0, 0}, owner_(false), destroyed_(nullptr) {}

CWnd::CWnd(HWND window) : m_hWnd(window), current_{0, 0, 0}, owner_(false), destroyed_(nullptr) {}

CWnd::~CWnd() {
    if (destroyed_) *destroyed_ = true;
    if (owner_ && m_hWnd) {
        // Give the window up first, so that its last messages reach no half-destroyed object.
        HWND window = m_hWnd;
        Detach();
        ::DestroyWindow(window);
    }
}

CWnd* CWnd::FromHandlePermanent(HWND window) {
    if (!window) return nullptr;
    return static_cast<CWnd*>(::GetPropA(window, kOwnerProperty));
}

CWnd CWnd::GetDlgItem(int id) const { return CWnd(m_hWnd ? ::GetDlgItem(m_hWnd, id) : nullptr); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

void CWnd::SetWindowText(const char* text) { ::SetWindowTextA(m_hWnd, text); }

BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }

BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

void CWnd::BeginModalState() {}

void CWnd::EndModalState() {}

void CWnd::OnVScroll(UINT, UINT, CWnd*) { Default(); }

void CWnd::OnHScroll(UINT, UINT, CWnd*) { Default(); }

LRESULT CWnd::Default() {
    return DefWindowProc(current_.message, current_.wParam, current_.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pBaseMap) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nMessage; ++entry) {
            if (entry->nMessage != message) continue;
            const CurrentMessage outer = current_;
            bool destroyed = false;
            bool* const outerDestroyed = destroyed_;
            current_ = {message, wParam, lParam};
            destroyed_ = &destroyed;
            // WM_VSCROLL and WM_HSCROLL: code and position in wParam, the control in lParam.
            CWnd control(reinterpret_cast<HWND>(lParam));
            (this->*entry->pfn)(LOWORD(wParam), HIWORD(wParam), &control);
            *result = 0;
            if (destroyed) {
                if (outerDestroyed) *outerDestroyed = true;
                return TRUE;
            }
            destroyed_ = outerDestroyed;
            current_ = outer;
            return TRUE;
        }
    }
    return FALSE;
}

void CWnd::Attach(HWND window) {
    m_hWnd = window;
    owner_ = true;
    ::SetPropA(window, kOwnerProperty, this);
}

void CWnd::Detach() {
    if (owner_ && m_hWnd) ::RemovePropA(m_hWnd, kOwnerProperty);
    m_hWnd = nullptr;
    owner_ = false;
}

void CWnd::PostNcDestroy() {}

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }
