/*
 * Writes to a temporary file and renames it over the target in Commit. The state is held by two
 * members: fd_ is -1 once the file is closed, and temporary_ is empty when there is nothing to
 * remove. Errors after the temporary is made go through Fail, which cleans up before it throws.
 */
#include "ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ToolError.h"

namespace vemra::render {

namespace {

// mkstemp makes the file private (0600); the finished file gets the usual mode that the
// user's umask gives a new file.
mode_t NewFileMode() {
    // The mask can be read only by setting it, so the old one is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A mask of 022 gives 0644.
    return 0666 & ~mask;
}

}  // namespace

ReplacingFile::ReplacingFile(std::string target) : target_(std::move(target)) {
    // "out/" would otherwise put the temporary inside the directory and fail only at the end.
    struct stat st;
    if (::stat(target_.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw ToolError("cannot write " + target_ + ": " + std::strerror(EISDIR));
    // mkostemp writes the chosen name over the X's, so it needs a writable buffer that ends in a
    // null.
    std::vector<char> name(target_.begin(), target_.end());
    for (const char c : std::string(".part-XXXXXX")) name.push_back(c);
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) throw ToolError("cannot write " + target_ + ": " + std::strerror(errno));
    temporary_ = name.data();
    // A constructor that throws gets no destructor call, so Fail has to remove the temporary here.
    if (::fchmod(fd_, NewFileMode()) != 0) Fail(std::strerror(errno));
}

ReplacingFile::~ReplacingFile() { Discard(); }

// Harmless to repeat, as the destructor does after Fail, because both members are reset.
void ReplacingFile::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

void ReplacingFile::Fail(const std::string& what) {
    Discard();
    throw ToolError("cannot write " + target_ + ": " + what);
}

void ReplacingFile::Write(const void* bytes, std::size_t size) {
    const auto* data = static_cast<const unsigned char*>(bytes);
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the rest is offered again.
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
}

void ReplacingFile::WriteAt(std::int64_t offset, const void* bytes, std::size_t size) {
    const auto* data = static_cast<const unsigned char*>(bytes);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd_, data + done, size - done,
                                   off_t(offset + std::int64_t(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
}

void ReplacingFile::Commit() {
    // Synced before the rename, so that the target's name is not given to data that has yet to
    // reach the disk.
    if (::fsync(fd_) != 0) Fail(std::strerror(errno));
    const int fd = fd_;
    // Cleared before close, so that a failure there does not make Discard close the same number
    // again.
    fd_ = -1;
    if (::close(fd) != 0) Fail(std::strerror(errno));
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) Fail(std::strerror(errno));
    // The temporary name is gone now; clearing it leaves the destructor nothing to unlink.
    temporary_.clear();
}

}  // namespace vemra::render
