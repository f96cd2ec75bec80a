// Where a written file goes. A regular file, or a name that does not exist yet, is replaced
// whole: written into a file with no name in its directory and linked in once complete (where
// the file system has no unnamed files, under a temporary name beside it, renamed over it), so
// that an error, an interrupt or a kill leaves the old file as it was. A device, a FIFO or "-"
// (standard output) cannot be replaced: it is written in place, as a stream, and the reader at
// its other end takes the bytes as they come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vemra::render {

class OutputTarget {
public:
    virtual ~OutputTarget() = default;

    const std::string& name() const { return name_; }  // as the user gave it, for messages

    // Writes all of the bytes after those written so far. Throws ToolError.
    virtual void Write(const void* bytes, std::size_t size) = 0;
    // Whether bytes already written can be written again (a header's final sizes).
    virtual bool CanRewrite() const = 0;
    // Writes bytes at offset, within what was written. Throws ToolError.
    virtual void WriteAt(std::int64_t offset, const void* bytes, std::size_t size) = 0;
    // Makes what was written final: flushed, checked to hold every byte written, and for a
    // replaced file put in place of its target. Throws ToolError; a replaced target is then as
    // it was.
    virtual void Commit() = 0;

protected:
    explicit OutputTarget(std::string name) : name_(std::move(name)) {}
    [[noreturn]] void Fail(const std::string& reason) const;  // "cannot write NAME: reason"

private:
    std::string name_;
};

// Whether path is written in place as a stream: "-", or an existing file that is neither a
// regular file nor a directory.
bool WritesInPlace(const std::string& path);

// Opens path for writing, as a stream or as a file to replace. Throws ToolError (and
// kExitInterrupted when an interrupt ends the wait for a FIFO's reader), also for "-" where
// the tool was started with standard output closed (StandardStreams.h).
std::unique_ptr<OutputTarget> OpenOutput(const std::string& path);

// The file that path names once symbolic links are followed: a link is replaced through, so
// that it stays a link to the new file. A dangling link gives the name it points to.
std::string LinkTarget(const std::string& path);

// Whether two names reach one file: the same device and inode for files that exist, the same
// absolute name for files still to be made. "-" is only ever itself, and a character device
// (such as /dev/null) takes any number of writers.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace vemra::render
