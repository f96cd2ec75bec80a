// What the module's tests share: the DLL's path, its exports by ordinal, registry reads.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "FrameworkApi.h"
#include "Win32TestSupport.h"

using DllCanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();
using DllGetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using DllRegisterServerFn = HRESULT(STDAPICALLTYPE*)();

// The export at an ordinal, cast to its type; null when there is none.
template <class Fn>
Fn ExportAt(HMODULE module, WORD ordinal) {
    return reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
}

inline std::wstring PluginPath() { return BesideThisProgram(L"VemraKalidor.dll"); }

// "{37AF4202-...}"
std::wstring GuidText(const GUID& id);

// The string value `name` (null: the default value) of HKEY_CLASSES_ROOT\path; `present` says
// whether it was there.
std::wstring ClassesText(const std::wstring& path, const wchar_t* name = nullptr,
                         bool* present = nullptr);
bool ClassesKeyExists(const std::wstring& path);

// From a loaded module's own tables: the DLLs it imports from, the names it imports from one of
// them (an import by ordinal as "#N"), and the names it exports.
std::vector<std::string> ImportedDlls(HMODULE module);
std::vector<std::string> ImportedNames(HMODULE module, const char* dll);
std::vector<std::string> ExportedNames(HMODULE module);

// Names the cases of a parameterised suite by their `what`, letters and digits kept.
struct CaseNameFromWhat {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    }
};

// Runs a program of the Windows system directory with arguments and returns its exit code
// (-1 when it did not start).
long RunSystemProgram(const std::wstring& program, const std::wstring& arguments);
