// A file that appears under its name only when it is complete: it is written under a
// temporary name beside the target and renamed over it by Commit. Until then the target is
// untouched, and the temporary is removed on every way out that does not commit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vemra::render {

class ReplacingFile {
public:
    // Creates "<target>.part-XXXXXX" in the target's directory. Throws ToolError.
    explicit ReplacingFile(std::string target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    int fd() const { return fd_; }
    const std::string& target() const { return target_; }

    // Writes all of the bytes at the current position. Throws ToolError.
    void Write(const void* bytes, std::size_t size);

    // Writes bytes at offset, leaving the current position where it was. Throws ToolError.
    void WriteAt(std::int64_t offset, const void* bytes, std::size_t size);

    // Flushes to disk, closes and renames over the target. Throws ToolError, and then the
    // temporary is gone and the target is as it was.
    void Commit();

private:
    [[noreturn]] void Fail(const std::string& what);
    void Discard();

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
};

}  // namespace vemra::render
