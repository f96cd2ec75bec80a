#include "ModuleTestSupport.h"

#include <vector>

std::wstring GuidText(const GUID& id) {
    wchar_t text[40];
    StringFromGUID2(id, text, 40);
    return text;
}

std::wstring ClassesText(const std::wstring& path, const wchar_t* name, bool* present) {
    wchar_t value[1024] = {};
    DWORD size = sizeof value - sizeof value[0];
    bool found = RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) ==
                 ERROR_SUCCESS;
    if (present) *present = found;
    return found ? value : L"";
}

bool ClassesKeyExists(const std::wstring& path) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

namespace {

const BYTE* Base(HMODULE module) { return reinterpret_cast<const BYTE*>(module); }

const IMAGE_DATA_DIRECTORY& Directory(HMODULE module, int entry) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(Base(module));
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(Base(module) + dos->e_lfanew);
    return nt->OptionalHeader.DataDirectory[entry];
}

const IMAGE_IMPORT_DESCRIPTOR* FirstImport(HMODULE module) {
    const IMAGE_DATA_DIRECTORY& imports = Directory(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
    if (!imports.VirtualAddress) return nullptr;
    return reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(Base(module) + imports.VirtualAddress);
}

}  // namespace

std::vector<std::string> ImportedDlls(HMODULE module) {
    std::vector<std::string> dlls;
    for (const auto* d = FirstImport(module); d && d->Name; ++d)
        dlls.push_back(reinterpret_cast<const char*>(Base(module) + d->Name));
    return dlls;
}

std::vector<std::string> ImportedNames(HMODULE module, const char* dll) {
    std::vector<std::string> names;
    for (const auto* d = FirstImport(module); d && d->Name; ++d) {
        if (lstrcmpiA(reinterpret_cast<const char*>(Base(module) + d->Name), dll) != 0) continue;
        // The name table; the address table beside it has been bound by the loader.
        for (const auto* thunk = reinterpret_cast<const IMAGE_THUNK_DATA32*>(Base(module) + d->OriginalFirstThunk);
             d->OriginalFirstThunk && thunk->u1.AddressOfData; ++thunk) {
            if (IMAGE_SNAP_BY_ORDINAL32(thunk->u1.Ordinal))
                names.push_back("#" + std::to_string(IMAGE_ORDINAL32(thunk->u1.Ordinal)));
            else
                names.push_back(reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(Base(module) + thunk->u1.AddressOfData)->Name);
        }
    }
    return names;
}

std::vector<std::string> ExportedNames(HMODULE module) {
    std::vector<std::string> names;
    const IMAGE_DATA_DIRECTORY& exports = Directory(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (!exports.VirtualAddress) return names;
    const auto* table = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(Base(module) + exports.VirtualAddress);
    const auto* nameRvas = reinterpret_cast<const DWORD*>(Base(module) + table->AddressOfNames);
    for (DWORD i = 0; i < table->NumberOfNames; ++i)
        names.push_back(reinterpret_cast<const char*>(Base(module) + nameRvas[i]));
    return names;
}

std::string Narrow(const wchar_t* text) {
    if (!text) return "(null)";
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    return out;
}

long RunSystemProgram(const std::wstring& program, const std::wstring& arguments) {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring path = std::wstring(system) + L"\\" + program;
    std::wstring line = L"\"" + path + L"\" " + arguments;
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(path.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return -1;
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = static_cast<DWORD>(-1);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}
