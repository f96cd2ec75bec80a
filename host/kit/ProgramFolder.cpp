/*
 * Takes the running executable's path, cuts it after the last slash and appends the name:
 * C:\host\run.exe and a.dll give C:\host\a.dll.
 */
#include "ProgramFolder.h"

#include <windows.h>

#include "TextConversion.h"

std::wstring BesideThisProgram(const wchar_t* file) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, length);
    const size_t slash = dir.find_last_of(L"\\/");
    dir.resize(slash == std::wstring::npos ? 0 : slash + 1);
    return dir + file;
}

std::string BesideThisProgram(const char* file) {
    return Ansi(BesideThisProgram(Widen(file).c_str()));
}
