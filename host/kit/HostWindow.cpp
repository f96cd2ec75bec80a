/*
 * Opens a top-level window and lets an optional handler answer its messages before the system
 * does. The handler's pointer travels as the creation parameter into the window's user data, where
 * WindowProc looks it up for each message. The handler must therefore outlive the window or the
 * call to Destroy.
 */
#include "HostWindow.h"

namespace {

// The class of every window a host here opens round an editor page (a test finds vemra-host
// edit's window by it).
constexpr const char* kClassName = "VemraHostEditor";

}  // namespace

HostWindow::HostWindow(const Shape& shape, Handler* handler) {
    // Registered at the program's first host window.
    static const ATOM windowClass = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512) /* IDC_ARROW */);
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = kClassName;
        return RegisterClassA(&wc);
    }();
    window_ = CreateWindowExA(shape.exStyle, MAKEINTATOM(windowClass), shape.title, shape.style,
                              shape.x, shape.y, shape.width, shape.height, nullptr, nullptr,
                              GetModuleHandleA(nullptr), handler);
}

HostWindow::~HostWindow() { Destroy(); }

void HostWindow::Destroy() {
    if (!window_) return;
    HWND window = window_;
    window_ = nullptr;
    // Cleared first, because DestroyWindow sends WM_DESTROY and WM_NCDESTROY before it returns;
    // with no handler stored they go straight to DefWindowProc.
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

LRESULT CALLBACK HostWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    LRESULT result = 0;
    // Null for messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, and after
    // Destroy has cleared the slot.
    auto* handler = reinterpret_cast<Handler*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (handler && handler->OnMessage(message, wParam, lParam, result)) return result;
    return DefWindowProcA(window, message, wParam, lParam);
}
