/*
 * Turns error codes into one line of text. SystemReason answers common file errors with fixed
 * words and asks SystemText for the others, while ResultText puts the hexadecimal code before
 * whatever SystemText finds. An empty string from SystemText means that the system has no message,
 * and both callers then fall back to the bare number.
 */
#include "SystemReason.h"

#include <cstdio>

namespace {

// The system's text for a code, its inserts ("Bad EXE format for %1") filled with `subject`.
std::string SystemText(DWORD code, const std::string& subject) {
    char* text = nullptr;
    // No insert arguments are passed, so FORMAT_MESSAGE_IGNORE_INSERTS is needed to leave %1 in
    // the text for the loop below. The system allocates the buffer, which LocalFree releases.
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string raw = length && text ? std::string(text, length) : std::string();
    if (text) LocalFree(text);
    std::string reason;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 1 < raw.size() && raw[i + 1] >= '1' && raw[i + 1] <= '9') {
            reason += subject;
            // Steps over the digit as well, so that "%1 is missing" with the subject a.dll becomes
            // "a.dll is missing".
            ++i;
        } else {
            reason += raw[i];
        }
    }
    // System messages end in a full stop and a line break, which would split the caller's line:
    // "Access is denied.\r\n" becomes "Access is denied".
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

}  // namespace

std::string SystemReason(DWORD error, const std::string& subject) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return "Permission denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "No space left on device";
    case ERROR_DIRECTORY:
        return "Is a directory";
    }
    std::string text = SystemText(error, subject);
    if (!text.empty()) return text;
    char code[32];
    std::snprintf(code, sizeof code, "system error %lu", static_cast<unsigned long>(error));
    return code;
}

std::string ResultText(HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    std::string text = SystemText(static_cast<DWORD>(result), "it");
    return text.empty() ? code : std::string(code) + " (" + text + ")";
}
