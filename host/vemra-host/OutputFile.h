// A file that appears under its name only when it is complete: it is written under a temporary
// name beside the target ("<target>.part-XXXXXX") and moved over the target by Commit. A link
// is replaced through, so that it stays a link. Until then the target is untouched, and the
// temporary is removed on every way out that does not commit, even one where nothing of ours
// runs (a SIGTERM under Wine, a process killed by the system): it is created marked for
// deletion, and only Commit clears the mark, just before the move.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

class OutputFile {
public:
    // Creates the temporary, empty. Throws ToolError "cannot write TARGET: reason", also for a
    // device or pipe, which cannot be replaced and which vemra-host, writing through mmio with
    // seeks, cannot stream to.
    explicit OutputFile(std::string target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& target() const { return target_; }

    // Writes bytes at offset. Returns 0 or the Windows error, which is also kept for Commit.
    DWORD WriteAt(std::int64_t offset, const void* bytes, size_t size);
    // Reads bytes at offset; returns how many.
    LONG ReadAt(std::int64_t offset, void* bytes, size_t size);
    // Writes the whole file's bytes. Throws ToolError.
    void WriteAll(const void* bytes, size_t size);
    // Flushes the temporary, checks that nothing failed and that it holds every byte written,
    // and moves it over the target. Throws ToolError; the temporary is gone then.
    void Commit();
    // Removes the temporary and throws ToolError "cannot write TARGET: reason".
    [[noreturn]] void Fail(const std::string& reason);

private:
    void Discard();

    std::string target_;
    std::wstring final_;  // the file replaced: the target with its links followed
    std::wstring temporary_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::int64_t size_ = 0;  // the end of what was written
    DWORD failed_ = 0;       // the first write error
};
