/*
 * Output goes to a temporary file in the target's directory and takes the target's name only in
 * Commit, so an existing file stays untouched until the new one is complete. While it is being
 * written the temporary is marked for deletion, and closing its handle removes it. WriteAt records
 * the first error and the farthest byte written, and Commit checks both before it clears the mark,
 * closes the handle and renames. Fail discards the temporary before it throws, and the destructor
 * discards whatever was not committed.
 */
#include "OutputFile.h"

#include "SystemReason.h"
#include "ToolError.h"
#include "WidePath.h"

using vemra::render::ToolError;

namespace {

// A failed query returns a value with all bits set, so without the first test a missing path would
// pass for a directory.
bool IsDirectory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Sets or clears deletion on close, which needs a handle opened with DELETE access. The mark also
// works when the process dies, since the system then closes the handle.
bool MarkForDeletion(HANDLE file, BOOL marked) {
    FILE_DISPOSITION_INFO disposition = {static_cast<BOOLEAN>(marked)};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// The longest name that a directory entry takes on the file systems that Wine and Windows use.
constexpr size_t kNameMax = 255;

}  // namespace

OutputFile::OutputFile(std::string target) : target_(std::move(target)) {
    if (target_ == "-")
        throw ToolError(
            "cannot write -: vemra-host writes OUT with seeks, which standard output does not "
            "take");
    const DWORD type = FileTypeOf(target_);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE)
        throw ToolError("cannot write " + target_ +
                        ": a device or pipe, which vemra-host cannot write "
                        "(it writes with seeks); give a file");
    final_ = FinalPath(target_);
    // "out/" would otherwise put the temporary inside the directory and fail only at the end.
    const char last = target_.empty() ? '\0' : target_.back();
    if (last == '/' || last == '\\' || IsDirectory(final_))
        throw ToolError("cannot write " + target_ + ": Is a directory");

    // "<name>.part-XXXXXX", the name cut short where the suffix would pass the limit on a name.
    const size_t slash = final_.find_last_of(L"\\/");
    // With no separator in the path, slash is npos and slash + 1 wraps to 0: dir is empty and base
    // is the whole path.
    const std::wstring dir = final_.substr(0, slash + 1);
    std::wstring base = final_.substr(slash + 1);
    const std::wstring suffix = L".part-XXXXXX";
    // The suffix has 12 characters, so a name of 250 is cut to 243.
    if (base.size() + suffix.size() > kNameMax) base.resize(kNameMax - suffix.size());

    static const wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring name = dir + base + L".part-";
        for (int i = 0; i < 6; ++i) {
            // Unsigned arithmetic wraps by definition. The letter is taken from bit 16 upwards
            // because the low bits of such a generator repeat after short cycles.
            seed = seed * 1103515245u + 12345u;
            name += kLetters[(seed >> 16) % 36];
        }
        // CREATE_NEW fails on an existing name, so uniqueness rests on this call and not on the
        // seed.
        HANDLE file =
            CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            // Both members are set before marking, so that Fail can clean up if the mark is
            // refused.
            file_ = file;
            temporary_ = name;
            if (!MarkForDeletion(file_, TRUE)) Fail(SystemReason(GetLastError()));
            return;
        }
        DWORD error = GetLastError();
        // Only a name already taken is worth another try; other errors end the loop at once.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            throw ToolError("cannot write " + target_ + ": " + SystemReason(error));
    }
    throw ToolError("cannot write " + target_ + ": no free temporary name beside it");
}

OutputFile::~OutputFile() { Discard(); }

// Can be called repeatedly, and does nothing after a successful Commit. Deleting by name covers a
// mark that failed and a handle that Commit had already closed.
void OutputFile::Discard() {
    if (file_ != INVALID_HANDLE_VALUE) {
        MarkForDeletion(file_, TRUE);
        CloseHandle(file_);
    }
    file_ = INVALID_HANDLE_VALUE;
    if (!temporary_.empty()) DeleteFileW(temporary_.c_str());
    temporary_.clear();
}

void OutputFile::Fail(const std::string& reason) {
    Discard();
    throw ToolError("cannot write " + target_ + ": " + reason);
}

// The OVERLAPPED carries the position, so no seek is needed: offset 0x100000010 splits into
// OffsetHigh 1 and Offset 0x10. A short write counts as a full disk.
DWORD OutputFile::WriteAt(std::int64_t offset, const void* bytes, size_t size) {
    OVERLAPPED at = {};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD written = 0;
    DWORD error = 0;
    if (!WriteFile(file_, bytes, DWORD(size), &written, &at))
        error = GetLastError();
    else if (written != size)
        error = ERROR_DISK_FULL;
    // A later success does not clear the error, so Commit refuses even if the caller ignored the
    // result.
    if (error && !failed_) failed_ = error;
    // This is the farthest end, not a sum: 100 bytes at 0 and then 4 at 40 leave it at 100.
    if (!error && offset + std::int64_t(size) > size_) size_ = offset + std::int64_t(size);
    return error;
}

// Returns the bytes read, 0 at the end of the file and -1 on other errors.
LONG OutputFile::ReadAt(std::int64_t offset, void* bytes, size_t size) {
    OVERLAPPED at = {};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD read = 0;
    if (!ReadFile(file_, bytes, DWORD(size), &read, &at) && GetLastError() != ERROR_HANDLE_EOF)
        return -1;
    return LONG(read);
}

// Appends at the farthest end written so far.
void OutputFile::WriteAll(const void* bytes, size_t size) {
    if (const DWORD error = WriteAt(size_, bytes, size)) Fail(SystemReason(error));
}

void OutputFile::Commit() {
    if (failed_) Fail(SystemReason(failed_));
    if (!FlushFileBuffers(file_)) Fail(SystemReason(GetLastError()));
    // Every byte that was written must be there before the old file goes.
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file_, &size)) Fail(SystemReason(GetLastError()));
    if (size.QuadPart != size_)
        Fail("the file holds " + std::to_string(size.QuadPart) + " of its " +
             std::to_string(size_) + " bytes");
    // The mark has to go before the handle closes, or closing would delete the finished file.
    if (!MarkForDeletion(file_, FALSE)) Fail(SystemReason(GetLastError()));
    // The member is reset first, so that Discard does not close the handle a second time if
    // CloseHandle fails.
    HANDLE file = file_;
    file_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(file)) Fail(SystemReason(GetLastError()));
    // The rename has to follow the close, as the handle was opened without sharing deletion.
    if (!MoveFileExW(temporary_.c_str(), final_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        Fail(SystemReason(GetLastError()));
    temporary_.clear();
}
