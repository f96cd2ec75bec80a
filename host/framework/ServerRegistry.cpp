#include "ServerRegistry.h"

#include <olectl.h>

namespace {

std::wstring ClassIdText(const GUID& id) {
    wchar_t text[40];
    StringFromGUID2(id, text, 40);
    return text;
}

std::wstring ClassKey(const GUID& id) { return L"CLSID\\" + ClassIdText(id); }

HRESULT FromWin32(LONG error) { return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error); }

// Creates HKCR\path and sets one string value in it (the default value when name is null).
HRESULT SetText(const std::wstring& path, const wchar_t* name, const std::wstring& value) {
    HKEY key;
    LONG error = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                 nullptr, &key, nullptr);
    if (error != ERROR_SUCCESS) return FromWin32(error);
    error = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return FromWin32(error);
}

// The default value of HKCR\path, or empty.
std::wstring DefaultText(const std::wstring& path) {
    wchar_t value[256] = {};
    DWORD size = sizeof value - sizeof value[0];  // room for a terminator the value may lack
    if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return std::wstring();
    return value;
}

// The key, everything below it, and its values.
HRESULT DeleteTree(const std::wstring& path) {
    LONG error = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
    return error == ERROR_FILE_NOT_FOUND ? S_OK : FromWin32(error);
}

std::wstring ModulePath(HINSTANCE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return std::wstring();
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768) return std::wstring();
        path.resize(path.size() * 2);
    }
}

HRESULT RemoveClass(const FactoryEntry& entry) {
    HRESULT result = DeleteTree(ClassKey(entry.classId));
    if (entry.kind == VEMRA_FACTORY_EFFECT) {
        std::wstring progId = EffectProgId(entry.Effect());
        // Another server may have taken the ProgID over since; leave it to that one.
        if (!progId.empty() && DefaultText(progId + L"\\CLSID") == ClassIdText(entry.classId)) {
            HRESULT removed = DeleteTree(progId);
            if (SUCCEEDED(result)) result = removed;
        }
    }
    return result;
}

HRESULT WriteClass(const FactoryEntry& entry, const std::wstring& modulePath, const std::wstring& progId) {
    const std::wstring classKey = ClassKey(entry.classId);
    const WCHAR* name = entry.kind == VEMRA_FACTORY_EFFECT ? entry.Effect()->GetName() : entry.Page()->GetName();
    const std::wstring nameText = name ? name : L"";
    HRESULT result = SetText(classKey, nullptr, nameText);
    if (SUCCEEDED(result)) result = SetText(classKey + L"\\InprocServer32", nullptr, modulePath);
    if (SUCCEEDED(result)) result = SetText(classKey + L"\\InprocServer32", L"ThreadingModel", L"Both");
    if (SUCCEEDED(result) && !progId.empty()) {
        result = SetText(classKey + L"\\ProgID", nullptr, progId);
        if (SUCCEEDED(result)) result = SetText(progId, nullptr, nameText);
        if (SUCCEEDED(result)) result = SetText(progId + L"\\CLSID", nullptr, ClassIdText(entry.classId));
    }
    return result;
}

bool IsProgIdCharacter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
           c == L'.' || c == L'_';
}

}  // namespace

std::wstring EffectProgId(IInPlaceFactory* factory) {
    const char* ansiName = FactoryInfoOf(factory)->GetAnsiName();
    if (!ansiName || !*ansiName) return std::wstring();
    wchar_t name[128];
    if (MultiByteToWideChar(CP_ACP, 0, ansiName, -1, name, 128) == 0) return std::wstring();
    std::wstring progId = std::wstring(name) + L".Effect";
    // A ProgID is at most 39 characters and does not start with a digit; a backslash would
    // reach into another key.
    if (progId.size() > 39 || (progId[0] >= L'0' && progId[0] <= L'9')) return std::wstring();
    for (wchar_t c : progId)
        if (!IsProgIdCharacter(c)) return std::wstring();
    return progId;
}

HRESULT WriteServerKeys(const std::vector<FactoryEntry>& entries, HINSTANCE module) {
    if (!module) return E_INVALIDARG;
    const std::wstring modulePath = ModulePath(module);
    if (modulePath.empty()) return E_INVALIDARG;
    // Every name is checked before anything is written.
    std::vector<std::wstring> progIds;
    for (const FactoryEntry& entry : entries) {
        std::wstring progId;
        if (entry.kind == VEMRA_FACTORY_EFFECT) {
            progId = EffectProgId(entry.Effect());
            if (progId.empty()) return SELFREG_E_CLASS;
        }
        progIds.push_back(progId);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        HRESULT result = WriteClass(entries[i], modulePath, progIds[i]);
        if (FAILED(result)) {
            RemoveClass(entries[i]);
            return result;
        }
    }
    return S_OK;
}

HRESULT RemoveServerKeys(const std::vector<FactoryEntry>& entries) {
    HRESULT result = S_OK;
    for (const FactoryEntry& entry : entries) {
        HRESULT removed = RemoveClass(entry);
        if (SUCCEEDED(result)) result = removed;
    }
    return result;
}
