/*
 * Reads facts back from the registry and from modules mapped in this process, and runs system
 * programs to their end, so that tests can compare plain strings and numbers. The import lists
 * both go through ForEachImport, while the export list walks the PE headers itself. The functions
 * share no state and need no order of calls.
 */
#include "ModuleTestSupport.h"

#include "ImportTable.h"

#include <vector>

std::wstring GuidText(const GUID& id) {
    // The braced form takes 38 characters and a terminator, so 40 is enough.
    wchar_t text[40];
    StringFromGUID2(id, text, 40);
    return text;
}

std::wstring ClassesText(const std::wstring& path, const wchar_t* name, bool* present) {
    wchar_t value[1024] = {};
    // Room for 1023 characters with the terminator; a longer value makes the read fail and counts
    // as absent.
    DWORD size = sizeof value - sizeof value[0];
    bool found = RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name, RRF_RT_REG_SZ, nullptr, value,
                              &size) == ERROR_SUCCESS;
    if (present) *present = found;
    return found ? value : L"";
}

bool ClassesKeyExists(const std::wstring& path) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::vector<std::string> ImportedDlls(HMODULE module) {
    std::vector<std::string> dlls;
    ForEachImport(module, [&](const ImportEntry& entry) {
        // Compares with the last name only, so a DLL is listed once as long as its entries come
        // one after another.
        if (dlls.empty() || dlls.back() != entry.dll) dlls.push_back(entry.dll);
    });
    return dlls;
}

std::vector<std::string> ImportedNames(HMODULE module, const char* dll) {
    std::vector<std::string> names;
    ForEachImport(module, [&](const ImportEntry& entry) {
        if (lstrcmpiA(entry.dll, dll) != 0) return;
        names.push_back(entry.name ? entry.name : "#" + std::to_string(entry.ordinal));
    });
    return names;
}

std::vector<std::string> ExportedNames(HMODULE module) {
    std::vector<std::string> names;
    const auto* base = reinterpret_cast<const BYTE*>(module);
    // The module is mapped, so the RVAs in its headers are plain offsets from its base.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& exports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (!exports.VirtualAddress) return names;
    const auto* table =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + exports.VirtualAddress);
    const auto* nameRvas = reinterpret_cast<const DWORD*>(base + table->AddressOfNames);
    // Counts names, not functions: an export by ordinal alone does not appear.
    for (DWORD i = 0; i < table->NumberOfNames; ++i)
        names.push_back(reinterpret_cast<const char*>(base + nameRvas[i]));
    return names;
}

long RunSystemProgram(const std::wstring& program, const std::wstring& arguments) {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring path = std::wstring(system) + L"\\" + program;
    std::wstring line = L"\"" + path + L"\" " + arguments;
    // CreateProcessW may write into its command line, so it gets a mutable, terminated copy.
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(path.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = static_cast<DWORD>(-1);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}
