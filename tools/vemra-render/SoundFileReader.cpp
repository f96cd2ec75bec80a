#include "SoundFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "Interrupt.h"
#include "SignalInterrupt.h"
#include "SourceLength.h"
#include "StandardStreams.h"
#include "ToolError.h"

namespace vemra::render {

namespace {

std::uint32_t Little32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint32_t Big32(const unsigned char* p) {
    return std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 |
           std::uint32_t(p[0]) << 24;
}

bool ReadAt(int fd, std::int64_t offset, unsigned char* bytes, std::size_t size) {
    return ::pread(fd, bytes, size, off_t(offset)) == ssize_t(size);
}

}  // namespace

SoundFileReader::SoundFileReader(std::string path) : path_(std::move(path)) {
    if (path_ == "-") {
        // libsndfile says "Format not recognised" of a stream it cannot read at all.
        const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
        struct stat st;
        if (flags < 0 || StandardStreamClosed(STDIN_FILENO))
            throw ToolError("-: standard input is closed");
        if ((flags & O_ACCMODE) == O_WRONLY)
            throw ToolError("-: standard input is not open for reading");
        if (::fstat(STDIN_FILENO, &st) == 0 && S_ISDIR(st.st_mode))
            throw ToolError("-: standard input is a directory");
        fd_ = STDIN_FILENO;
    } else {
        // libsndfile's own words for a missing file are clumsy; say it as the system does.
        struct stat st;
        if (::stat(path_.c_str(), &st) != 0) throw ToolError(path_ + ": " + std::strerror(errno));
        if (S_ISDIR(st.st_mode)) throw ToolError(path_ + ": " + std::strerror(EISDIR));
        // A FIFO's open waits for its writer; an interrupt ends the wait.
        while ((fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR)
            ThrowIfInterrupted();
        if (fd_ < 0) throw ToolError(path_ + ": " + std::strerror(errno));
    }
    struct stat st;
    const bool regular = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular) InterruptEndsReading(fd_);

    try {
        Open(regular);
    } catch (...) {
        if (file_) sf_close(file_);
        InterruptEndsReading(-1);
        if (fd_ > STDIN_FILENO) ::close(fd_);
        throw;
    }
}

void SoundFileReader::Open(bool regular) {
    file_ = sf_open_fd(fd_, SFM_READ, &info_, SF_FALSE);
    if (!file_) {
        const std::string reason = sf_strerror(nullptr);
        ThrowIfInterrupted();
        throw ToolError(path_ + ": not a sound file that can be read (" + reason + ")");
    }
    if (info_.channels < 1 || info_.samplerate < 1 || info_.frames < 0)
        throw ToolError(path_ + ": the file's header is malformed");
    frames_ = info_.frames;

    if (!info_.seekable) {
        // A stream's header gives sizes at their largest, or no length at all, when its writer
        // could not know them: it is then read to its end.
        const int frameBytes = FrameBytes();
        if (frameBytes > 0 && frames_ >= std::int64_t(kUnknownSize / std::uint32_t(frameBytes)))
            frames_ = INT64_MAX;
    } else if (regular && frames_ != INT64_MAX) {
        CheckHeaderLength(fd_);
    }

    // Integer samples become floats in [-1, 1), as a host converts them. For a float file
    // libsndfile copies the samples: the scaling applies only to integer data, and clipping
    // only to float-to-integer conversion, which is off anyway; say both so that nobody has
    // to look it up.
    sf_command(file_, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_FALSE);
}

SoundFileReader::~SoundFileReader() {
    if (file_) sf_close(file_);
    InterruptEndsReading(-1);
    if (fd_ > STDIN_FILENO) ::close(fd_);
}

int SoundFileReader::FrameBytes() const {
    int bytes = 0;
    switch (info_.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        bytes = 1;
        break;
    case SF_FORMAT_PCM_16:
        bytes = 2;
        break;
    case SF_FORMAT_PCM_24:
        bytes = 3;
        break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        bytes = 4;
        break;
    case SF_FORMAT_DOUBLE:
        bytes = 8;
        break;
    }
    return bytes * info_.channels;
}

void SoundFileReader::CheckHeaderLength(int fd) {
    // libsndfile trusts a file's length over its header's sizes and says so only in its log;
    // for the two containers whose sizes a copy cut short or a careless writer leaves wrong,
    // the header is read here to say what is wrong.
    const int frameBytes = FrameBytes();
    struct stat st;
    if (frameBytes == 0 || ::fstat(fd, &st) != 0) return;
    const std::int64_t length = st.st_size;
    unsigned char head[12];
    if (!ReadAt(fd, 0, head, sizeof head)) return;

    std::int64_t dataAt = -1, dataSize = 0, end = length;
    const int major = info_.format & SF_FORMAT_TYPEMASK;
    if (major == SF_FORMAT_WAV && std::memcmp(head, "RIFF", 4) == 0) {
        for (std::int64_t at = 12; at + 8 <= length;) {
            unsigned char chunk[8];
            if (!ReadAt(fd, at, chunk, sizeof chunk)) return;
            const std::int64_t size = Little32(chunk + 4);
            if (std::memcmp(chunk, "data", 4) == 0) {
                dataAt = at + 8;
                dataSize = size;
                break;
            }
            at += 8 + size + (size & 1);
        }
        if (dataAt < 0 || dataSize == kUnknownSize) return;
        const std::int64_t after = dataAt + dataSize + (dataSize & 1);
        if (after < length) {
            std::string tail(
                std::size_t(std::min<std::int64_t>(length - after, kLargestChunkedTail)), '\0');
            if (!ReadAt(fd, after, reinterpret_cast<unsigned char*>(tail.data()), tail.size()))
                return;
            end = after + std::int64_t(length - after > std::int64_t(kLargestChunkedTail)
                                           ? 0
                                           : ChunkedLength(tail));
        }
    } else if (major == SF_FORMAT_AU && std::memcmp(head, ".snd", 4) == 0) {
        dataAt = Big32(head + 4);
        dataSize = Big32(head + 8);
        if (dataSize == kUnknownSize) return;
        end = dataSize < length - dataAt ? dataAt + dataSize : length;
    } else {
        return;
    }

    const std::int64_t present = length > dataAt ? length - dataAt : 0;
    if (dataSize > present) {
        const std::int64_t held = present / frameBytes;
        if (frames_ != held)
            throw ToolError(path_ +
                            ": the file's header is malformed (its data runs past the end "
                            "of the file)");
        Warn(PromisesMoreThanHeld(path_, dataSize, present, frameBytes));
        return;
    }
    const std::string partial = PartialFrameAtEnd(path_, dataSize, frameBytes);
    if (!partial.empty()) Warn(partial);
    if (end < length) Warn(DataBeyondHeader(path_, length - end, frames_));
}

std::int64_t SoundFileReader::Read(float* dest, std::int64_t count) {
    std::int64_t got = 0;
    while (got < count) {
        const sf_count_t n = sf_readf_float(file_, dest + got * info_.channels, count - got);
        if (n <= 0) break;
        got += n;
    }
    position_ += got;
    if (got < count) {
        // An interrupt ends a stalled stream as if it were over: it is the interrupt that counts.
        ThrowIfInterrupted();
        if (sf_error(file_) != SF_ERR_NO_ERROR)
            throw ToolError(path_ + ": read failed: " + sf_strerror(file_));
        if (frames_ != INT64_MAX && position_ < frames_) {
            if (info_.seekable)
                throw ToolError(path_ + ": the file ends after " + std::to_string(position_) +
                                " of its " + std::to_string(frames_) + " frames");
            Warn(StreamEndsEarly(path_, position_, frames_));
            frames_ = position_;
        } else if (!info_.seekable && frames_ != INT64_MAX && !drained_) {
            // What a stream holds after the frames its header gives is not read; say so.
            drained_ = true;
            std::int64_t beyond = 0;
            std::string tail;
            char rest[1 << 14];
            for (ssize_t n; (n = ::read(fd_, rest, sizeof rest)) != 0;) {
                if (n < 0 && errno == EINTR) ThrowIfInterrupted();
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) break;
                beyond += n;
                if (tail.size() < kLargestChunkedTail) tail.append(rest, std::size_t(n));
            }
            if ((info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV &&
                beyond <= std::int64_t(kLargestChunkedTail))
                beyond -= std::int64_t(ChunkedLength(tail));
            if (beyond > 0) Warn(DataBeyondHeader(path_, beyond, frames_));
        }
    }
    return got;
}

}  // namespace vemra::render
