// `vemra-host edit`: the editor page embedded as a host embeds it. The effect is created by
// class id, asked for its property page, and the page is created through the framework, bound
// to the effect, given a site and a window inside ours. Below the page the host offers Apply,
// Revert and Save state; --screenshot saves the window as a bitmap instead of running it.
#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CWnd.h"
#include "ClassIds.h"
#include "Commands.h"
#include "DistortionParams.h"
#include "EffectSettings.h"
#include "EffectState.h"
#include "FrameworkApi.h"
#include "HostFramework.h"
#include "HostWindow.h"
#include "OptionParser.h"
#include "OutputFile.h"
#include "PluginHost.h"
#include "SystemReason.h"
#include "TextConversion.h"
#include "ToolError.h"
#include "WidePath.h"

using vemra::render::ToolError;

namespace {

enum ButtonId { kApply = 1, kRevert = 2, kSaveState = 3 };

constexpr int kMargin = 8;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 24;

// The host's site: counts the page's notices (one for every scroll message of a slider) and
// shows whether there are edits that Apply has not taken yet.
class HostSite : public IEffectPageSite {
public:
    LONG NotifyChange() override {
        ++changes;
        ShowStatus();
        return 0;
    }
    void ShowStatus() {
        if (!status) return;
        char text[96];
        if (changes == 0)
            std::snprintf(text, sizeof text, "no edits since the last Apply");
        else
            std::snprintf(text, sizeof text,
                          "edited since the last Apply (%d notice%s from the page)", changes,
                          changes == 1 ? "" : "s");
        SetWindowTextA(status, text);
    }
    int changes = 0;
    HWND status = nullptr;
};

// A factory's name as the framework lists it, for the window's title.
std::string FactoryName(LONG kind) {
    for (LONG i = 0; i < VemraFrameworkFactoryCount(); ++i) {
        VemraFactoryInfo info = {};
        if (!VemraFrameworkGetFactory(i, &info) || info.kind != kind || !info.name) continue;
        const std::string name = Ansi(info.name);
        if (!name.empty()) return name;
    }
    return {};
}

class EditorWindow : private HostWindow::Handler {
public:
    EditorWindow(IInPlaceEffect* effect, IEffectPage* page, std::string statePath)
        : effect_(effect), page_(page), statePath_(std::move(statePath)) {}
    ~EditorWindow() { Close(); }

    // Creates the window with the page inside it, shows it and has the page show the effect.
    void Open(const std::string& title) {
        const DWORD style =
            WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
        host_ = std::make_unique<HostWindow>(
            HostWindow::Shape{title.c_str(), 400, 600, style, WS_EX_CONTROLPARENT, CW_USEDEFAULT,
                              CW_USEDEFAULT},
            static_cast<HostWindow::Handler*>(this));
        window_ = host_->get();
        if (!window_)
            throw ToolError("cannot open a window (is there a display?): " +
                            SystemReason(GetLastError()));

        if (page_->SetObject(effect_) != 1) throw ToolError("the page does not take the effect");
        page_->SetSite(&site_);
        pageWindow_ = page_->CreatePageWindow(window_);
        if (!pageWindow_) throw ToolError("the page could not create its window");
        // Tab and the arrow keys move through the page's sliders as through our buttons.
        SetWindowLongPtrA(pageWindow_, GWL_EXSTYLE,
                          GetWindowLongPtrA(pageWindow_, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
        Layout(style);
        page_->Activate();
        ShowWindow(pageWindow_, SW_SHOW);
        ShowWindow(window_, SW_SHOW);
        UpdateWindow(window_);
        if (HWND first = GetNextDlgTabItem(pageWindow_, nullptr, FALSE)) SetFocus(first);
    }

    // Until the window is closed.
    int Run() {
        MSG msg;
        while (window_ && GetMessageA(&msg, nullptr, 0, 0) > 0) {
            if (IsDialogMessageA(window_, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        return 0;
    }

    // Lets the window paint itself completely, then saves its client area as a 24-bit BMP.
    void Screenshot(const std::string& path) {
        RedrawWindow(window_, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        const DWORD until = GetTickCount() + 500;
        MSG msg;
        while (static_cast<LONG>(until - GetTickCount()) > 0) {
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            Sleep(20);
        }
        SaveBitmap(path);
    }

private:
    void Layout(DWORD style) {
        RECT page;
        GetWindowRect(pageWindow_, &page);
        const int pageWidth = page.right - page.left;
        const int pageHeight = page.bottom - page.top;
        const int clientWidth = pageWidth;
        const int row = pageHeight + kMargin;
        const int clientHeight = row + kButtonHeight + kMargin + 18 + kMargin;
        SetWindowPos(pageWindow_, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

        HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        const struct {
            int id;
            const char* text;
        } buttons[] = {{kApply, "Apply"}, {kRevert, "Revert"}, {kSaveState, "Save state..."}};
        const int gap = (clientWidth - 3 * kButtonWidth) / 4;
        for (int i = 0; i < 3; ++i) {
            HWND button = CreateWindowExA(
                0, "BUTTON", buttons[i].text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                gap + i * (kButtonWidth + gap), row, kButtonWidth, kButtonHeight, window_,
                reinterpret_cast<HMENU>(static_cast<INT_PTR>(buttons[i].id)),
                GetModuleHandleA(nullptr), nullptr);
            SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        }
        site_.status = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_CENTER, kMargin,
                                       row + kButtonHeight + kMargin, clientWidth - 2 * kMargin, 18,
                                       window_, nullptr, GetModuleHandleA(nullptr), nullptr);
        SendMessageA(site_.status, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        site_.ShowStatus();

        RECT frame = {0, 0, clientWidth, clientHeight};
        AdjustWindowRectEx(&frame, style, FALSE, WS_EX_CONTROLPARENT);
        SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER);
    }

    void OnCommand(int id) {
        switch (id) {
        case kApply:
            page_->Apply();
            site_.changes = 0;
            site_.ShowStatus();
            break;
        case kRevert:
            // The page leaves its sliders where they were; show what the effect holds again.
            page_->Revert();
            page_->Refresh();
            site_.changes = 0;
            site_.ShowStatus();
            break;
        case kSaveState:
            SaveState();
            break;
        }
    }

    // Asks where, with the page held in its modal state meanwhile, and writes the effect's
    // 36-byte record there. What is saved is what the effect holds now, applied or not.
    void SaveState() {
        // The dialog refuses a name with forward slashes, as a name given on a Unix command
        // line has them: it gets the same file's Windows name, and room for a long one.
        const std::string start =
            statePath_.empty() ? "VemraKalidor.state" : WindowsPath(statePath_);
        std::vector<char> path(std::max<size_t>(start.size() + 1, 32768), '\0');
        std::memcpy(path.data(), start.c_str(), start.size());
        OPENFILENAMEA dialog = {};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = window_;
        dialog.lpstrFilter = "VemraKalidor state (*.state)\0*.state\0All files\0*.*\0";
        dialog.lpstrFile = path.data();
        dialog.nMaxFile = static_cast<DWORD>(path.size());
        dialog.lpstrTitle = "Save state";
        dialog.lpstrDefExt = "state";
        dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
        CWnd* pageOwner = CWnd::FromHandlePermanent(pageWindow_);
        if (pageOwner) pageOwner->BeginModalState();
        const BOOL chosen = GetSaveFileNameA(&dialog);
        if (pageOwner) pageOwner->EndModalState();
        if (!chosen) return;

        std::string message;
        try {
            unsigned char record[vemra::kEffectStateSize];
            if (effect_->GetStateSize() != static_cast<LONG>(sizeof record) ||
                effect_->SaveState(record, sizeof record) != 1)
                throw ToolError("the effect did not save its state");
            OutputFile out(path.data());
            out.WriteAll(record, sizeof record);
            out.Commit();
            statePath_ = path.data();
            message = std::string("saved ") + path.data();
        } catch (const ToolError& e) {
            message = e.what();
            MessageBoxA(window_, e.what(), "Save state", MB_OK | MB_ICONERROR);
        }
        if (site_.status) SetWindowTextA(site_.status, message.c_str());
    }

    // The client area as the screen shows it: the frame is the window manager's, if there is
    // one, and not ours to picture.
    void SaveBitmap(const std::string& path) {
        RECT r;
        GetClientRect(window_, &r);
        MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&r), 2);
        const int width = r.right - r.left, height = r.bottom - r.top;
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
        HGDIOBJ old = SelectObject(memory, bitmap);
        const BOOL copied = BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
        SelectObject(memory, old);

        BITMAPINFOHEADER header = {};
        header.biSize = sizeof header;
        header.biWidth = width;
        header.biHeight = height;  // bottom-up, as BMP files keep their rows
        header.biPlanes = 1;
        header.biBitCount = 24;
        header.biCompression = BI_RGB;
        const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
        std::vector<BYTE> pixels(static_cast<size_t>(stride) * height);
        const int rows = copied ? GetDIBits(memory, bitmap, 0, height, pixels.data(),
                                            reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS)
                                : 0;
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        if (rows != height)
            throw ToolError("cannot capture the window: " + SystemReason(GetLastError()));

        BITMAPFILEHEADER file = {};
        file.bfType = 0x4D42;  // "BM"
        file.bfOffBits = sizeof file + sizeof header;
        file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
        header.biSizeImage = static_cast<DWORD>(pixels.size());
        std::vector<BYTE> bytes(file.bfSize);
        std::memcpy(bytes.data(), &file, sizeof file);
        std::memcpy(bytes.data() + sizeof file, &header, sizeof header);
        std::memcpy(bytes.data() + file.bfOffBits, pixels.data(), pixels.size());
        OutputFile out(path);
        out.WriteAll(bytes.data(), bytes.size());
        out.Commit();
    }

    // The page goes before our window, the way a host takes an editor down.
    void Close() {
        if (pageWindow_) {
            page_->DestroyPageWindow();
            pageWindow_ = nullptr;
        }
        page_->SetSite(nullptr);
        page_->ClearObject();
        site_.status = nullptr;
        window_ = nullptr;
        if (host_) host_->Destroy();
    }

    bool OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result) override {
        switch (message) {
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED) OnCommand(LOWORD(wParam));
            result = 0;
            return true;
        case WM_CLOSE:
            Close();
            PostQuitMessage(0);
            result = 0;
            return true;
        }
        return false;
    }

    IInPlaceEffect* effect_;
    IEffectPage* page_;
    std::string statePath_;
    HostSite site_;
    std::unique_ptr<HostWindow> host_;
    HWND window_ = nullptr;
    HWND pageWindow_ = nullptr;
};

struct EditOptions {
    std::string statePath;
    std::string screenshotPath;
};

// --state FILE and --screenshot FILE, in either form the tools' parser reads; no file names.
EditOptions ParseEditOptions(int argc, char** argv, int first) {
    EditOptions options;
    const auto take = [&](const std::string& name, vemra::render::OptionValue& value) {
        std::string* field = name == "--state"        ? &options.statePath
                             : name == "--screenshot" ? &options.screenshotPath
                                                      : nullptr;
        if (!field) return vemra::render::OptionAnswer::Unknown;
        vemra::render::SetFileOnce(*field, name, value.Take());
        return vemra::render::OptionAnswer::Taken;
    };
    const std::vector<std::string> files =
        vemra::render::ParseOptions(argc, argv, first, "vemra-host", take);
    vemra::render::RequireFiles(files, {}, "vemra-host");
    return options;
}

// The page that the effect names first among its property pages.
CLSID EffectPageClass(IInPlaceEffect* effect) {
    CAUUID pages = {};
    const HRESULT result = effect->GetPages(&pages);
    if (FAILED(result) || pages.cElems < 1 || !pages.pElems) {
        CoTaskMemFree(pages.pElems);
        throw ToolError("the effect names no property page: " + ResultText(result));
    }
    const CLSID page = pages.pElems[0];
    CoTaskMemFree(pages.pElems);
    return page;
}

}  // namespace

int EditCommand(int argc, char** argv, int first) {
    const EditOptions options = ParseEditOptions(argc, argv, first);
    // A state that cannot be read is refused before any window opens.
    const vemra::EffectState state = vemra::render::ResolveEffectState(options.statePath, {});

    PluginHost plugin;
    ComRef<IInPlaceEffect> effect;
    plugin.Create(CLSID_DistortionEffect, IID_IInPlaceEffect, effect.OutVoid(), "effect");
    if (effect->LoadState(&state, sizeof state) != 1)
        throw ToolError("the effect refused the state");
    ComRef<IEffectPage> page;
    plugin.Create(EffectPageClass(effect.get()), IID_IEffectPage, page.OutVoid(), "editor page");

    const std::string effectName = FactoryName(VEMRA_FACTORY_EFFECT);
    const std::string pageName = FactoryName(VEMRA_FACTORY_PAGE);
    EditorWindow editor(effect.get(), page.get(), options.statePath);
    editor.Open(effectName + (pageName.empty() ? "" : " - " + pageName));
    if (!options.screenshotPath.empty()) {
        editor.Screenshot(options.screenshotPath);
        return 0;
    }
    return editor.Run();
}
