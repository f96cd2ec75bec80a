// Text between the system's wide strings and the narrow ones that the host prints and passes
// to the ANSI calls.
#pragma once

#include <string>

// [any thread] UTF-8 for printing; `absent` for a null text.
std::string Utf8(const wchar_t* text, const char* absent = "(none)");

// [any thread] The ANSI code page's form, as the ANSI calls take and give names, and back.
std::string Ansi(const std::wstring& text);
std::wstring Widen(const std::string& text);
