/*
 * Converts text between UTF-16 and a narrow code page in two calls, the first to measure and the
 * second to fill a string of exactly that size. When the measuring call returns 0, on failure or
 * for empty text, the result is an empty string.
 */
#include "TextConversion.h"

#include <windows.h>

namespace {

std::string Narrowed(UINT codePage, const wchar_t* text, int length) {
    const int bytes = WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(bytes > 0 ? bytes : 0, '\0');
    if (bytes > 0) WideCharToMultiByte(codePage, 0, text, length, &out[0], bytes, nullptr, nullptr);
    return out;
}

}  // namespace

std::string Utf8(const wchar_t* text, const char* absent) {
    if (!text) return absent;
    std::string out = Narrowed(CP_UTF8, text, -1);
    if (!out.empty()) out.pop_back();  // the terminator that a length of -1 counts
    return out;
}

std::string Ansi(const std::wstring& text) {
    // The explicit length leaves the terminator out of the count, so nothing has to be removed as
    // in Utf8.
    return Narrowed(CP_ACP, text.c_str(), static_cast<int>(text.size()));
}

std::wstring Widen(const std::string& text) {
    const int n =
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(n > 0 ? n : 0, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}
