// vemra-host edit's Save state as a user meets it: started with --state and a Unix path, as a
// shell under Wine passes it, the Save dialog must open on the same file's Windows name (the
// dialog refuses a name with forward slashes) and save there what the effect holds. The test
// drives the real program and its real dialog under the virtual display.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "EffectState.h"
#include "ProgramFolder.h"
#include "WidePath.h"

namespace {

// ---- The name the dialog is given -------------------------------------------------------------

std::string CurrentDirectory() {
    char directory[MAX_PATH];
    const DWORD n = GetCurrentDirectoryA(MAX_PATH, directory);
    std::string text(directory, n);
    if (!text.empty() && text.back() == '\\') text.pop_back();
    return text;
}

TEST(WindowsPathTest, MakesNamesWithForwardSlashesWindowsNamesAndLeavesOthersAlone) {
    const struct {
        std::string given, expected;
    } rows[] = {
        {"C:\\dir\\my.state", "C:\\dir\\my.state"},
        {"my.state", "my.state"},
        {"C:\\dir\\..\\my.state", "C:\\dir\\..\\my.state"},  // a Windows name, not resolved
        {"\\\\server\\share\\my.state", "\\\\server\\share\\my.state"},
        {"C:/dir/my.state", "C:\\dir\\my.state"},
        {"sub/my.state", CurrentDirectory() + "\\sub\\my.state"},
        {"/tmp/dir/my.state", "Z:\\tmp\\dir\\my.state"},  // Wine's drive for the Unix root
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.given);
        EXPECT_EQ(row.expected, WindowsPath(row.given));
    }
}

// ---- The program and its dialog -----------------------------------------------------------------

// The Unix name of a Windows file under Wine; without Wine the name with forward slashes.
std::string UnixName(const std::string& windowsName) {
    using UnixNameFn = char*(CDECL*)(const WCHAR*);
    auto unixName = reinterpret_cast<UnixNameFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    std::wstring wide(windowsName.begin(), windowsName.end());
    if (char* name = unixName ? unixName(wide.c_str()) : nullptr) {
        std::string text = name;
        HeapFree(GetProcessHeap(), 0, name);
        return text;
    }
    std::string slashed = windowsName;
    for (char& c : slashed)
        if (c == '\\') c = '/';
    return slashed;
}

struct FoundWindow {
    DWORD process;
    const char* className;
    const char* title;  // null: any
    HWND skip;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM context) {
    auto* want = reinterpret_cast<FoundWindow*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[64], title[128];
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, title, sizeof title);
    if (process != want->process || window == want->skip || !IsWindowVisible(window) ||
        std::strcmp(className, want->className) != 0 ||
        (want->title && std::strcmp(title, want->title) != 0))
        return TRUE;
    want->found = window;
    return FALSE;
}

// A visible top-level window of the process, waited for (up to 20 s; a program that takes
// longer is stuck).
HWND WaitForWindow(DWORD process, const char* className, const char* title, HWND skip = nullptr) {
    for (int tries = 0; tries < 400; ++tries) {
        FoundWindow want{process, className, title, skip, nullptr};
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&want));
        if (want.found) return want.found;
        Sleep(50);
    }
    return nullptr;
}

BOOL CALLBACK CollectText(HWND window, LPARAM texts) {
    char text[512];
    if (GetWindowTextA(window, text, sizeof text) > 0)
        *reinterpret_cast<std::string*>(texts) += std::string(text) + " | ";
    return TRUE;
}

std::string TextsOf(HWND window) {
    std::string texts;
    EnumChildWindows(window, CollectText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

HWND FindChildOfClass(HWND parent, const char* className) {
    return FindWindowExA(parent, nullptr, className, nullptr);
}

TEST(HostSaveStateTest, SavesThroughTheDialogToTheFileGivenAsAUnixPath) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string file = std::string(temp) + "vemra-save-test.state";
    const vemra::EffectState defaults = vemra::DefaultEffectState();
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(&defaults), sizeof defaults);
    }
    const std::string given = UnixName(file);
    ASSERT_NE(std::string::npos, given.find('/')) << given;

    std::string command =
        "\"" + BesideThisProgram("vemra-host.exe") + "\" edit --state \"" + given + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &child));
    struct Ending {
        PROCESS_INFORMATION& child;
        ~Ending() {
            if (WaitForSingleObject(child.hProcess, 10000) == WAIT_TIMEOUT)
                TerminateProcess(child.hProcess, 9);
            CloseHandle(child.hThread);
            CloseHandle(child.hProcess);
        }
    } ending{child};

    HWND editor = WaitForWindow(child.dwProcessId, "VemraHostEditor", nullptr);
    ASSERT_TRUE(editor) << "no editor window";
    HWND page = FindChildOfClass(editor, "#32770");
    ASSERT_TRUE(page) << "no page inside the editor window";
    // One key press on the Frequency slider: 100 Hz becomes 101 Hz in the effect.
    HWND frequency = GetDlgItem(page, 1000);
    ASSERT_TRUE(frequency);
    SendMessageA(frequency, WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageA(frequency, WM_KEYUP, VK_RIGHT, 0);

    PostMessageA(editor, WM_COMMAND, MAKEWPARAM(3, BN_CLICKED), 0);  // Save state...
    HWND dialog = WaitForWindow(child.dwProcessId, "#32770", "Save state");
    ASSERT_TRUE(dialog) << "no Save dialog";
    char shown[MAX_PATH * 4] = {};
    if (!GetDlgItemTextA(dialog, 0x47C, shown, sizeof shown))
        GetDlgItemTextA(dialog, 0x480, shown, sizeof shown);
    // The dialog opens in the file's folder and shows its name: the Windows name's last part.
    const std::string windowsName = WindowsPath(given);
    EXPECT_EQ(windowsName.substr(windowsName.find_last_of('\\') + 1), shown)
        << "the dialog's file name, for --state " << given;

    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    // The file is there already: the dialog asks to replace it (any other box is a refusal).
    HWND box = WaitForWindow(child.dwProcessId, "#32770", nullptr, dialog);
    ASSERT_TRUE(box) << "no question whether to replace the file";
    ASSERT_TRUE(GetDlgItem(box, IDYES)) << "the dialog refused the name: " << TextsOf(box);
    PostMessageA(box, WM_COMMAND, IDYES, 0);
    for (int tries = 0; tries < 400 && IsWindow(dialog); ++tries) Sleep(50);
    ASSERT_FALSE(IsWindow(dialog)) << "the Save dialog stays open";

    char status[1024] = {};
    for (int tries = 0; tries < 400; ++tries) {
        HWND line = FindWindowExA(editor, nullptr, "STATIC", nullptr);
        if (line) GetWindowTextA(line, status, sizeof status);
        if (std::strncmp(status, "saved ", 6) == 0) break;
        Sleep(50);
    }
    EXPECT_EQ("saved " + windowsName, status);
    PostMessageA(editor, WM_CLOSE, 0, 0);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child.hProcess, 20000));
    DWORD exitCode = 1;
    GetExitCodeProcess(child.hProcess, &exitCode);
    EXPECT_EQ(0u, exitCode);

    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    in.close();
    DeleteFileA(file.c_str());
    ASSERT_EQ(sizeof defaults, bytes.size());
    vemra::EffectState expected = defaults;
    expected.Frequency = 101.0f;
    EXPECT_EQ(0, std::memcmp(&expected, bytes.data(), sizeof expected))
        << "the saved state is not the defaults with Frequency 101";
}

}  // namespace
