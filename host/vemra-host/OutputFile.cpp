#include "OutputFile.h"

#include <windows.h>

#include <cstdio>

#include "SystemReason.h"
#include "ToolError.h"

using vemra::render::ToolError;

namespace {

bool IsDirectory(const std::string& path) {
    if (!path.empty() && (path.back() == '/' || path.back() == '\\')) return true;
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

OutputFile::OutputFile(std::string target) : target_(std::move(target)) {
    // "out/" would otherwise put the temporary inside the directory and fail only at the end.
    if (IsDirectory(target_)) throw ToolError("cannot write " + target_ + ": Is a directory");
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = target_ + ".part-";
        for (int i = 0; i < 6; ++i) {
            seed = seed * 1103515245u + 12345u;
            name += kLetters[(seed >> 16) % 36];
        }
        HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            temporary_ = name;
            return;
        }
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            throw ToolError("cannot write " + target_ + ": " + SystemReason(error));
    }
    throw ToolError("cannot write " + target_ + ": no free temporary name beside it");
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
    if (!temporary_.empty()) DeleteFileA(temporary_.c_str());
    temporary_.clear();
}

void OutputFile::Fail(const std::string& reason) {
    Discard();
    throw ToolError("cannot write " + target_ + ": " + reason);
}

void OutputFile::WriteAll(const void* bytes, size_t size) {
    HANDLE file = CreateFileA(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail(SystemReason(GetLastError()));
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) && written == size;
    DWORD error = ok ? 0 : GetLastError();
    CloseHandle(file);
    if (!ok) Fail(SystemReason(error));
}

void OutputFile::Commit() {
    if (!MoveFileExA(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        Fail(SystemReason(GetLastError()));
    temporary_.clear();
}
