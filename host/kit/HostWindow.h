// A top-level window of the host's, the parent that an editor page is created in.
#pragma once

#include <windows.h>

class HostWindow {
public:
    // What the window's owner answers itself; every other message goes to DefWindowProc.
    class Handler {
    public:
        // [UI thread] true when the message is answered, with `result`.
        virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;

    protected:
        ~Handler() = default;
    };

    struct Shape {
        const char* title;
        int width, height;
        DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
        DWORD exStyle = 0;
        int x = 0, y = 0;  // CW_USEDEFAULT lets the system place it
    };

    // [UI thread] Creates the window (hidden unless the style says WS_VISIBLE); get() is null
    // when it cannot, with GetLastError's reason.
    explicit HostWindow(const Shape& shape, Handler* handler = nullptr);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND get() const { return window_; }
    // [UI thread] The host closes its window, page and all; the handler hears nothing more.
    void Destroy();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND window_ = nullptr;
};
