// CString: an ANSI text, formatted by the Windows C runtime.
#pragma once

#include <string>

class CString {
public:
    CString() = default;
    CString(const char* text) : text_(text ? text : "") {}

    // [any thread] Replaces the text with the printf-style formatting of the arguments, done by
    // the C runtime's own formatter so that numbers read as they do in every other program on
    // the machine. A format that cannot be formatted leaves the empty text.
    void Format(const char* format, ...);

    int GetLength() const { return static_cast<int>(text_.size()); }
    operator const char*() const { return text_.c_str(); }

private:
    std::string text_;
};
