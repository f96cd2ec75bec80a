/*
 * Resolves names by asking the system: the full-name call settles the spelling, and a handle
 * opened without data access tells what a name reaches. LongPath prepares the name for each such
 * open and is also what FinalPath falls back on; SameFile compares by FinalPath when neither name
 * can be opened. A system call that fails leads to a fallback value, not to an exception from
 * here.
 */
#include "WidePath.h"

#include <vector>

#include "TextConversion.h"

namespace {

// A handle on the name itself, for its type and identity only.
HANDLE OpenForQuery(const std::string& path) {
    // Access 0 together with full sharing keeps the query from getting in the way of other users
    // of the file. The backup flag is what lets CreateFileW open a directory.
    return CreateFileW(LongPath(path).c_str(), 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::wstring LongPath(const std::string& path) {
    const std::wstring wide = Widen(path);
    // A name already in this form is taken literally and passes unchanged.
    if (wide.compare(0, 4, L"\\\\?\\") == 0) return wide;
    // Asked with no buffer, the call returns the length with its terminating null; the second call
    // returns it without. For C:\a that is 5, then 4. A larger second result means that the name
    // grew in between, and the input is returned as it came.
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return wide;
    std::vector<wchar_t> full(n + 1);
    const DWORD got = GetFullPathNameW(wide.c_str(), n + 1, full.data(), nullptr);
    if (got == 0 || got > n) return wide;
    const std::wstring name(full.data(), got);
    // A network name goes as \\?\UNC\server\share.
    if (name.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + name.substr(2);
    return L"\\\\?\\" + name;
}

std::string WindowsPath(const std::string& path) {
    if (path.find('/') == std::string::npos) return path;
    // The system resolves the name as every file call does, so that the dialog names the very
    // file that reading and writing the name reach.
    const std::wstring wide = Widen(path);
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::vector<wchar_t> full(n + 1);
    const DWORD got = n ? GetFullPathNameW(wide.c_str(), n + 1, full.data(), nullptr) : 0;
    if (got == 0 || got > n) return path;
    // An empty conversion gives back the caller's own spelling.
    const std::string narrow = Ansi(std::wstring(full.data(), got));
    return narrow.empty() ? path : narrow;
}

DWORD FileTypeOf(const std::string& path) {
    HANDLE file = OpenForQuery(path);
    if (file == INVALID_HANDLE_VALUE) return FILE_TYPE_UNKNOWN;
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    return type;
}

std::wstring FinalPath(const std::string& path) {
    HANDLE file = OpenForQuery(path);
    if (file == INVALID_HANDLE_VALUE) return LongPath(path);
    std::vector<wchar_t> name(1024);
    DWORD n = GetFinalPathNameByHandleW(file, name.data(), DWORD(name.size()), 0);
    // A buffer that is too small makes the call return the size it needs, so there is one more try
    // with that size. A failure returns 0 and ends in LongPath.
    if (n >= name.size()) {
        name.resize(n + 1);
        n = GetFinalPathNameByHandleW(file, name.data(), DWORD(name.size()), 0);
    }
    CloseHandle(file);
    return n > 0 && n < name.size() ? std::wstring(name.data(), n) : LongPath(path);
}

// Two names that open are compared by volume and file index, two that do not by full name without
// regard to case. If only one opens, they differ. Both handles stay open until the comparison is
// done, so that neither index can pass to another file meanwhile.
bool SameFile(const std::string& a, const std::string& b) {
    HANDLE fa = OpenForQuery(a), fb = OpenForQuery(b);
    bool same;
    if (fa != INVALID_HANDLE_VALUE && fb != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION ia, ib;
        same = GetFileType(fa) != FILE_TYPE_CHAR && GetFileInformationByHandle(fa, &ia) &&
               GetFileInformationByHandle(fb, &ib) &&
               ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
               ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
    } else {
        same = fa == INVALID_HANDLE_VALUE && fb == INVALID_HANDLE_VALUE &&
               CompareStringOrdinal(FinalPath(a).c_str(), -1, FinalPath(b).c_str(), -1, TRUE) ==
                   CSTR_EQUAL;
    }
    if (fa != INVALID_HANDLE_VALUE) CloseHandle(fa);
    if (fb != INVALID_HANDLE_VALUE) CloseHandle(fb);
    return same;
}
