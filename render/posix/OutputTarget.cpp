#include "OutputTarget.h"

#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Interrupt.h"
#include "StandardStreams.h"
#include "ToolError.h"

namespace vemra::render {

void OutputTarget::Fail(const std::string& reason) const {
    throw ToolError("cannot write " + name_ + ": " + reason);
}

namespace {

std::string Directory(const std::string& path) {
    std::vector<char> copy(path.begin(), path.end());
    copy.push_back('\0');
    return ::dirname(copy.data());
}

std::string BaseName(const std::string& path) {
    std::vector<char> copy(path.begin(), path.end());
    copy.push_back('\0');
    return ::basename(copy.data());
}

// All of the bytes, through interruptions of the system call (not of the user: a signal
// handler only raises a flag, which the render loop looks at between buffers).
bool WriteAll(int fd, const unsigned char* data, std::size_t size, std::int64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n =
            offset < 0 ? ::write(fd, data + done, size - done)
                       : ::pwrite(fd, data + done, size - done, off_t(offset + std::int64_t(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

// "<dir>/<name>.part-" with the name cut short where the suffix would pass the file system's
// limit on a name, for the six characters that make it unique.
std::string TemporaryPrefix(const std::string& target) {
    const std::string dir = Directory(target);
    std::string base = BaseName(target);
    const std::string suffix = ".part-XXXXXX";
    long nameMax = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    if (nameMax <= 0) nameMax = NAME_MAX;
    if (base.size() + suffix.size() > std::size_t(nameMax))
        base.resize(std::size_t(nameMax) > suffix.size() ? std::size_t(nameMax) - suffix.size()
                                                         : 0);
    const bool hasDir = target.find('/') != std::string::npos;
    return (hasDir ? dir + "/" : std::string()) + base + ".part-";
}

// A regular file, replaced whole by Commit. It is written into an unnamed file in the target's
// directory (O_TMPFILE), which Commit links in under the target's name where nothing is there
// yet, and otherwise under a temporary name that it renames over the target: a process killed
// before the end, even by SIGKILL, leaves nothing. Where the file system has no unnamed files,
// the file has the temporary name from the start, and everything but SIGKILL removes it. It
// gets the target's mode and, where the user may give them, its owner and group; a new file
// gets the mode that the umask gives.
class ReplacingFile final : public OutputTarget {
public:
    explicit ReplacingFile(const std::string& name)
        : OutputTarget(name), target_(LinkTarget(name)) {
        // "out/" would otherwise put the temporary inside the directory and fail only at the end.
        struct stat st;
        const bool exists = ::stat(target_.c_str(), &st) == 0;
        if (exists && S_ISDIR(st.st_mode)) Fail(std::strerror(EISDIR));
        OpenUnnamed();
        if (fd_ < 0) OpenNamed();

        mode_t mode;
        if (exists) {
            // Failing to give the file away is no error: the user then owns the new file.
            if (::fchown(fd_, st.st_uid, st.st_gid) != 0) { /* kept as the user's */
            }
            mode = st.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        if (::fchmod(fd_, mode) != 0) Abandon(std::strerror(errno));
    }

    ~ReplacingFile() override { Discard(); }

    void Write(const void* bytes, std::size_t size) override {
        if (!WriteAll(fd_, static_cast<const unsigned char*>(bytes), size, -1))
            Abandon(std::strerror(errno));
        size_ += std::int64_t(size);
    }

    bool CanRewrite() const override { return true; }

    void WriteAt(std::int64_t offset, const void* bytes, std::size_t size) override {
        if (!WriteAll(fd_, static_cast<const unsigned char*>(bytes), size, offset))
            Abandon(std::strerror(errno));
    }

    void Commit() override {
        if (::fsync(fd_) != 0) Abandon(std::strerror(errno));
        // Every byte that was written must be there before the old file goes.
        struct stat st;
        if (::fstat(fd_, &st) != 0) Abandon(std::strerror(errno));
        if (st.st_size != size_)
            Abandon("the file holds " + std::to_string(st.st_size) + " of its " +
                    std::to_string(size_) + " bytes");
        bool linkedAsTarget = false;
        if (temporary_.empty()) {
            // A link never replaces a name: straight to the target where it is free, beside it
            // where it is not. Until the file is closed, whichever name it got is ours to remove.
            linkedAsTarget = LinkUnnamed(target_);
            if (!linkedAsTarget) LinkUnnamedBeside();
        }
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) Abandon(std::strerror(errno));
        if (!linkedAsTarget && ::rename(temporary_.c_str(), target_.c_str()) != 0)
            Abandon(std::strerror(errno));
        temporary_.clear();
    }

private:
    // An unnamed file in the target's directory; fd_ stays -1 where the file system has none,
    // or where /proc, through which it is linked, is not there.
    void OpenUnnamed() {
        const std::string dir = Directory(target_);
        fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return;
            Fail(std::strerror(errno));
        }
        if (::access(ProcName().c_str(), F_OK) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    // A file under "<name>.part-XXXXXX" beside the target.
    void OpenNamed() {
        std::string pattern = TemporaryPrefix(target_) + "XXXXXX";
        fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ < 0) Fail(std::strerror(errno));
        temporary_ = pattern;
    }

    std::string ProcName() const { return "/proc/self/fd/" + std::to_string(fd_); }

    // Gives the unnamed file the name `to`; false where the name is taken.
    bool LinkUnnamed(const std::string& to) {
        if (::linkat(AT_FDCWD, ProcName().c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary_ = to;
            return true;
        }
        if (errno != EEXIST) Abandon(std::strerror(errno));
        return false;
    }

    // Gives the unnamed file a free "<name>.part-XXXXXX" beside the target.
    void LinkUnnamedBeside() {
        static const char kLetters[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::random_device random;
        const std::string prefix = TemporaryPrefix(target_);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = prefix;
            for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
            if (LinkUnnamed(name)) return;
        }
        Abandon("no free temporary name beside it");
    }

    [[noreturn]] void Abandon(const std::string& reason) {
        const int error = errno;
        Discard();
        errno = error;
        Fail(reason);
    }

    void Discard() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
        temporary_.clear();
    }

    std::string target_;     // the file replaced: the name with its links followed
    std::string temporary_;  // the name the file has until it is the target's, if any
    int fd_ = -1;
    std::int64_t size_ = 0;
};

// A device, a FIFO or standard output, written in place. Standard output redirected to a
// regular file from its start can take the header's final sizes too.
class StreamedFile final : public OutputTarget {
public:
    StreamedFile(const std::string& name, int fd, bool owned)
        : OutputTarget(name), fd_(fd), owned_(owned) {
        struct stat st;
        const int flags = ::fcntl(fd_, F_GETFL);
        rewritable_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && flags >= 0 &&
                      !(flags & O_APPEND) && ::lseek(fd_, 0, SEEK_CUR) == 0;
    }
    ~StreamedFile() override {
        if (owned_ && fd_ >= 0) ::close(fd_);
    }

    void Write(const void* bytes, std::size_t size) override {
        if (!WriteAll(fd_, static_cast<const unsigned char*>(bytes), size, -1))
            Fail(std::strerror(errno));
    }
    bool CanRewrite() const override { return rewritable_; }
    void WriteAt(std::int64_t offset, const void* bytes, std::size_t size) override {
        if (!WriteAll(fd_, static_cast<const unsigned char*>(bytes), size, offset))
            Fail(std::strerror(errno));
    }
    void Commit() override {
        // A pipe or a terminal has nothing to flush (fsync says EINVAL); a disk does.
        if (rewritable_ && ::fsync(fd_) != 0) Fail(std::strerror(errno));
        if (owned_) {
            const int fd = fd_;
            fd_ = -1;
            if (::close(fd) != 0) Fail(std::strerror(errno));
        }
    }

private:
    int fd_;
    bool owned_;
    bool rewritable_ = false;
};

}  // namespace

bool WritesInPlace(const std::string& path) {
    struct stat st;
    return path == "-" ||
           (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode));
}

std::unique_ptr<OutputTarget> OpenOutput(const std::string& path) {
    if (path == "-") {
        if (StandardStreamClosed(STDOUT_FILENO))
            throw ToolError("cannot write -: standard output is closed");
        return std::make_unique<StreamedFile>(path, STDOUT_FILENO, false);
    }
    if (!WritesInPlace(path)) return std::make_unique<ReplacingFile>(path);
    // A FIFO's open waits for its reader; an interrupt ends the wait.
    int fd;
    while ((fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC)) < 0 && errno == EINTR)
        ThrowIfInterrupted();
    if (fd < 0) throw ToolError("cannot write " + path + ": " + std::strerror(errno));
    return std::make_unique<StreamedFile>(path, fd, true);
}

std::string LinkTarget(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::vector<char> link(std::size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size() - 1);
        if (n < 0) return current;
        const std::string to(link.data(), std::size_t(n));
        current = to[0] == '/' || current.find('/') == std::string::npos
                      ? to
                      : Directory(current) + "/" + to;
    }
    return current;  // a loop of links: opening it says so
}

bool SameFile(const std::string& a, const std::string& b) {
    if (a == "-" || b == "-") return a == b;
    struct stat sa, sb;
    const bool haveA = ::stat(a.c_str(), &sa) == 0, haveB = ::stat(b.c_str(), &sb) == 0;
    if (haveA && haveB)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && !S_ISCHR(sa.st_mode);
    if (haveA || haveB) return false;
    // Neither exists: compare the absolute names they would be made under.
    const auto absolute = [](const std::string& path) {
        const std::string target = LinkTarget(path);
        char* dir = ::realpath(Directory(target).c_str(), nullptr);
        if (!dir) return target;
        const std::string name = std::string(dir) + "/" + BaseName(target);
        std::free(dir);
        return name;
    };
    return absolute(a) == absolute(b);
}

}  // namespace vemra::render
