/*
 * Formats in two passes, one to measure and one to write; each consumes an argument list, hence
 * the copy.
 */
#include "CString.h"

#include <cstdarg>
#include <cstdio>

void CString::Format(const char* format, ...) {
    text_.clear();
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    // The runtime's own _vscprintf and _vsnprintf, not the compiler's portable replacements.
    const int length = _vscprintf(format, measure);
    va_end(measure);
    if (length > 0) {
        // For "abc" the buffer is 4 long, terminator included, and is then trimmed to 3.
        text_.resize(static_cast<size_t>(length) + 1);
        const int written = _vsnprintf(&text_[0], text_.size(), format, args);
        text_.resize(written >= 0 ? static_cast<size_t>(written) : 0);
    }
    va_end(args);
}
