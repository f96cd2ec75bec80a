#include "ServerRegistry.h"

#include <olectl.h>

#include <cstdlib>
#include <cwchar>

namespace {

// "CLSID\{...}" and what goes below it fit here: the class id takes 38 characters.
constexpr size_t kKeyCapacity = 96;
// GetModuleFileNameW's longest path.
constexpr DWORD kLongestPath = 32768;

struct ClassIdText {
    wchar_t text[40];
    explicit ClassIdText(const GUID& id) {
        if (StringFromGUID2(id, text, 40) == 0) text[0] = L'\0';
    }
};

// `first` and `second` joined into `key`; false when they do not fit.
bool Join(wchar_t (&key)[kKeyCapacity], const wchar_t* first, const wchar_t* second = L"") {
    const int length = std::swprintf(key, kKeyCapacity, L"%ls%ls", first, second);
    return length >= 0 && size_t(length) < kKeyCapacity;
}

bool ClassKey(const GUID& id, wchar_t (&key)[kKeyCapacity], const wchar_t* below = L"") {
    wchar_t classKey[kKeyCapacity];
    return Join(classKey, L"CLSID\\", ClassIdText(id).text) && Join(key, classKey, below);
}

HRESULT FromWin32(LONG error) { return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error); }

// Creates HKCR\path and sets one string value in it (the default value when name is null).
HRESULT SetText(const wchar_t* path, const wchar_t* name, const wchar_t* value) {
    HKEY key;
    LONG error = RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                 &key, nullptr);
    if (error != ERROR_SUCCESS) return FromWin32(error);
    error = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                           static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return FromWin32(error);
}

// Whether the default value of HKCR\path is `expected`.
bool DefaultTextIs(const wchar_t* path, const wchar_t* expected) {
    wchar_t value[256] = {};
    DWORD size = sizeof value - sizeof value[0];  // room for a terminator the value may lack
    if (RegGetValueW(HKEY_CLASSES_ROOT, path, nullptr, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return false;
    return std::wcscmp(value, expected) == 0;
}

// The key, everything below it, and its values.
HRESULT DeleteTree(const wchar_t* path) {
    LONG error = RegDeleteTreeW(HKEY_CLASSES_ROOT, path);
    return error == ERROR_FILE_NOT_FOUND ? S_OK : FromWin32(error);
}

// The module's full path in a block of the C heap that the caller frees; null when there is no
// memory (`*result` E_OUTOFMEMORY) or no path (E_INVALIDARG).
wchar_t* ModulePath(HINSTANCE module, HRESULT* result) {
    wchar_t* path = static_cast<wchar_t*>(std::malloc(kLongestPath * sizeof(wchar_t)));
    if (!path) {
        *result = E_OUTOFMEMORY;
        return nullptr;
    }
    const DWORD length = GetModuleFileNameW(module, path, kLongestPath);
    if (length == 0 || length >= kLongestPath) {
        std::free(path);
        *result = E_INVALIDARG;
        return nullptr;
    }
    *result = S_OK;
    return path;
}

// Whether the registry view of the other size still registers the class. A 64-bit Windows
// keeps the classes of 32-bit and of 64-bit programs apart, but one ProgID key serves both, so
// it stays while the plug-in of the other size is registered. A 32-bit Windows has one view,
// this one, whose class was just removed.
bool OtherViewRegisters(const GUID& id) {
    wchar_t serverKey[kKeyCapacity];
    if (!ClassKey(id, serverKey, L"\\InprocServer32")) return false;
    const REGSAM otherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, serverKey, 0, KEY_QUERY_VALUE | otherView, &key) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

HRESULT RemoveClass(const FactoryEntry& entry) {
    wchar_t classKey[kKeyCapacity];
    if (!ClassKey(entry.classId, classKey)) return E_INVALIDARG;
    HRESULT result = DeleteTree(classKey);
    wchar_t progId[kProgIdCapacity], progIdClass[kKeyCapacity];
    // Another server may have taken the ProgID over since; leave it to that one.
    if (entry.kind == VEMRA_FACTORY_EFFECT && EffectProgId(entry.Effect(), progId) &&
        Join(progIdClass, progId, L"\\CLSID") &&
        DefaultTextIs(progIdClass, ClassIdText(entry.classId).text) &&
        !OtherViewRegisters(entry.classId)) {
        const HRESULT removed = DeleteTree(progId);
        if (SUCCEEDED(result)) result = removed;
    }
    return result;
}

HRESULT WriteClass(const FactoryEntry& entry, const wchar_t* modulePath, const wchar_t* progId) {
    wchar_t classKey[kKeyCapacity], serverKey[kKeyCapacity], progIdKey[kKeyCapacity],
        progIdClass[kKeyCapacity];
    if (!ClassKey(entry.classId, classKey) ||
        !ClassKey(entry.classId, serverKey, L"\\InprocServer32") ||
        !ClassKey(entry.classId, progIdKey, L"\\ProgID") || !Join(progIdClass, progId, L"\\CLSID"))
        return E_INVALIDARG;
    const WCHAR* name =
        entry.kind == VEMRA_FACTORY_EFFECT ? entry.Effect()->GetName() : entry.Page()->GetName();
    const wchar_t* nameText = name ? name : L"";
    HRESULT result = SetText(classKey, nullptr, nameText);
    if (SUCCEEDED(result)) result = SetText(serverKey, nullptr, modulePath);
    if (SUCCEEDED(result)) result = SetText(serverKey, L"ThreadingModel", L"Both");
    if (SUCCEEDED(result) && *progId) {
        result = SetText(progIdKey, nullptr, progId);
        if (SUCCEEDED(result)) result = SetText(progId, nullptr, nameText);
        if (SUCCEEDED(result))
            result = SetText(progIdClass, nullptr, ClassIdText(entry.classId).text);
    }
    return result;
}

bool IsProgIdCharacter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
           c == L'.' || c == L'_';
}

}  // namespace

bool EffectProgId(IInPlaceFactory* factory, wchar_t (&progId)[kProgIdCapacity]) {
    progId[0] = L'\0';
    const char* ansiName = FactoryInfoOf(factory)->GetAnsiName();
    if (!ansiName || !*ansiName) return false;
    wchar_t name[128];
    if (MultiByteToWideChar(CP_ACP, 0, ansiName, -1, name, 128) == 0) return false;
    // A ProgID is at most 39 characters and does not start with a digit; a backslash would
    // reach into another key.
    const int length = std::swprintf(progId, kProgIdCapacity, L"%ls.Effect", name);
    bool valid =
        length > 0 && size_t(length) < kProgIdCapacity && !(progId[0] >= L'0' && progId[0] <= L'9');
    for (int i = 0; valid && i < length; ++i) valid = IsProgIdCharacter(progId[i]);
    if (!valid) progId[0] = L'\0';
    return valid;
}

HRESULT WriteServerKeys(HINSTANCE module) {
    if (!module) return E_INVALIDARG;
    // Every name is checked before anything is written.
    FactoryEntry entry;
    wchar_t progId[kProgIdCapacity];
    for (size_t i = 0; FactoryEntryAt(i, &entry); ++i) {
        if (entry.kind == VEMRA_FACTORY_EFFECT && !EffectProgId(entry.Effect(), progId))
            return SELFREG_E_CLASS;
    }
    HRESULT result;
    wchar_t* modulePath = ModulePath(module, &result);
    if (!modulePath) return result;
    for (size_t i = 0; SUCCEEDED(result) && FactoryEntryAt(i, &entry); ++i) {
        if (entry.kind != VEMRA_FACTORY_EFFECT || !EffectProgId(entry.Effect(), progId))
            progId[0] = L'\0';
        result = WriteClass(entry, modulePath, progId);
        if (FAILED(result)) RemoveClass(entry);
    }
    std::free(modulePath);
    return result;
}

HRESULT RemoveServerKeys() {
    HRESULT result = S_OK;
    FactoryEntry entry;
    for (size_t i = 0; FactoryEntryAt(i, &entry); ++i) {
        const HRESULT removed = RemoveClass(entry);
        if (SUCCEEDED(result)) result = removed;
    }
    return result;
}
