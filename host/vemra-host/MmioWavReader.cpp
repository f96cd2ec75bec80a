#include "MmioWavReader.h"

#include <cstdio>
#include <cstring>

#include "SourceLength.h"
#include "SystemReason.h"
#include "WidePath.h"
#include "ToolError.h"

using vemra::render::ToolError;

namespace {

constexpr WORD kTagPcm = 1;
constexpr WORD kTagFloat = 3;
constexpr WORD kTagExtensible = 0xFFFE;

// mmio addresses a file with 32-bit signed offsets.
constexpr std::int64_t kLargestFile = 0x7FFFFFFF;

std::uint32_t Get32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t Get16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

std::string OpenReason(UINT error) {
    switch (error) {
    case MMIOERR_FILENOTFOUND:
    case MMIOERR_PATHNOTFOUND:
        return "No such file or directory";
    case MMIOERR_ACCESSDENIED:
    case MMIOERR_SHARINGVIOLATION:
        return "Permission denied";
    }
    return "cannot open it (mmio error " + std::to_string(error) + ")";
}

}  // namespace

MmioWavReader::MmioWavReader(std::string path) : path_(std::move(path)) {
    // mmio seeks, which a pipe or device does not take; and a FIFO's open would wait for a writer.
    const DWORD type = FileTypeOf(path_);
    if (path_ == "-" || type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE)
        throw ToolError(
            path_ +
            ": a device or pipe, which vemra-host cannot read (it reads with seeks); give a file");
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExA(path_.c_str(), GetFileExInfoStandard, &attributes))
        throw ToolError(path_ + ": " + SystemReason(GetLastError()));
    if (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        throw ToolError(path_ + ": Is a directory");
    if (attributes.nFileSizeHigh != 0 || attributes.nFileSizeLow > kLargestFile)
        throw ToolError(path_ + ": larger than the 2 GB that Windows' RIFF services read");

    MMIOINFO info = {};
    info.cchBuffer =
        1 << 20;  // mmio's default 8 KB would read a long file in tens of thousands of calls
    file_ = mmioOpenA(const_cast<char*>(path_.c_str()), &info,
                      MMIO_READ | MMIO_ALLOCBUF | MMIO_DENYWRITE);
    if (!file_) throw ToolError(path_ + ": " + OpenReason(info.wErrorRet));
    try {
        ReadHeader();
    } catch (...) {
        mmioClose(file_, 0);
        throw;
    }
}

MmioWavReader::~MmioWavReader() { mmioClose(file_, 0); }

void MmioWavReader::Refuse(const std::string& reason) const {
    throw ToolError(path_ + ": not a sound file that can be read (" + reason + ")");
}

void MmioWavReader::ReadHeader() {
    MMCKINFO riff = {};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(file_, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR)
        Refuse("no RIFF WAVE header");
    const LONG firstChunk = static_cast<LONG>(riff.dwDataOffset + 4);

    // Chunks are looked for up to the end of the file, not of the RIFF size, which writers
    // that were cut off leave wrong.
    MMCKINFO format = {};
    format.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(file_, &format, nullptr, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        Refuse("no fmt chunk");
    if (format.cksize < 16) Refuse("the fmt chunk is too short");
    unsigned char header[40] = {};
    const LONG wanted =
        static_cast<LONG>(format.cksize < sizeof header ? format.cksize : sizeof header);
    if (mmioRead(file_, reinterpret_cast<HPSTR>(header), wanted) != wanted)
        Refuse("the fmt chunk is cut short");

    WORD tag = Get16(header);
    const unsigned channels = Get16(header + 2);
    const std::uint32_t rate = Get32(header + 4);
    const unsigned bits = Get16(header + 14);
    if (tag == kTagExtensible) {
        // The sub-format is a GUID whose first field is the format tag, on a fixed base.
        static const unsigned char kBase[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        if (wanted < 40 || Get16(header + 16) < 22) Refuse("the extensible fmt chunk is too short");
        if (Get16(header + 26) != 0 || std::memcmp(header + 28, kBase, sizeof kBase) != 0)
            Refuse("an extensible sub-format that is not PCM or IEEE float");
        tag = Get16(header + 24);
    }
    if (channels < 1 || rate < 1 || rate > 0x7FFFFFFF)
        throw ToolError(path_ + ": the file's header is malformed");

    if (tag == kTagPcm && bits >= 1 && bits <= 32) {
        // The container is what counts, as in every reader: 12 bits are read as 16.
        sampleBytes_ = static_cast<int>((bits + 7) / 8);
        const Encoding byWidth[] = {Encoding::Unsigned8, Encoding::Signed16, Encoding::Signed24,
                                    Encoding::Signed32};
        encoding_ = byWidth[sampleBytes_ - 1];
    } else if (tag == kTagFloat && (bits == 32 || bits == 64)) {
        sampleBytes_ = static_cast<int>(bits / 8);
        encoding_ = bits == 32 ? Encoding::Float32 : Encoding::Float64;
    } else {
        char what[96];
        std::snprintf(what, sizeof what,
                      "format 0x%04X with %u bits is not PCM or IEEE float that it reads", tag,
                      bits);
        Refuse(what);
    }
    channels_ = static_cast<int>(channels);
    sampleRate_ = static_cast<int>(rate);

    mmioSeek(file_, firstChunk, SEEK_SET);
    MMCKINFO data = {};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(file_, &data, nullptr, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        Refuse("no data chunk");

    const std::int64_t frameBytes = std::int64_t(channels_) * sampleBytes_;
    frames_ = std::int64_t(data.cksize) / frameBytes;
    const LONG fileSize = mmioSeek(file_, 0, SEEK_END);
    const std::int64_t present =
        fileSize > LONG(data.dwDataOffset) ? fileSize - LONG(data.dwDataOffset) : 0;
    if (data.cksize == vemra::render::kUnknownSize) {
        // A stream's header, written before its length was known: the data goes to the end.
        frames_ = present / frameBytes;
    } else if (std::int64_t(data.cksize) > present) {
        // A copy or recording cut off: everything present is read, and the user is told.
        frames_ = present / frameBytes;
        vemra::render::Warn(
            vemra::render::PromisesMoreThanHeld(path_, data.cksize, present, frameBytes));
    } else {
        const std::string partial =
            vemra::render::PartialFrameAtEnd(path_, data.cksize, frameBytes);
        if (!partial.empty()) vemra::render::Warn(partial);
        WarnOfBytesAfterData(data, fileSize);
    }
    mmioSeek(file_, static_cast<LONG>(data.dwDataOffset), SEEK_SET);
}

void MmioWavReader::WarnOfBytesAfterData(const MMCKINFO& data, LONG fileSize) {
    // Chunks may follow the data (a LIST of tags, say); bytes that are no chunk are reported, as
    // vemra-render reports them.
    const std::int64_t after = std::int64_t(data.dwDataOffset) + data.cksize + (data.cksize & 1);
    if (after >= fileSize) return;
    std::int64_t end = fileSize;
    if (fileSize - after > std::int64_t(vemra::render::kLargestChunkedTail)) {
        end = after;
    } else {
        std::string tail(static_cast<size_t>(fileSize - after), '\0');
        if (mmioSeek(file_, static_cast<LONG>(after), SEEK_SET) != LONG(after) ||
            mmioRead(file_, &tail[0], static_cast<LONG>(tail.size())) != LONG(tail.size()))
            return;
        end = after + std::int64_t(vemra::render::ChunkedLength(tail));
    }
    if (end < fileSize)
        vemra::render::Warn(vemra::render::DataBeyondHeader(path_, fileSize - end, frames_));
}

std::int64_t MmioWavReader::Read(float* dest, std::int64_t count) {
    if (count > frames_ - position_) count = frames_ - position_;
    if (count <= 0) return 0;
    const std::int64_t frameBytes = std::int64_t(channels_) * sampleBytes_;
    const std::int64_t wanted = count * frameBytes;
    bytes_.resize(static_cast<size_t>(wanted));
    std::int64_t got = 0;
    while (got < wanted) {
        const std::int64_t part = wanted - got < 0x40000000 ? wanted - got : 0x40000000;
        const LONG n =
            mmioRead(file_, reinterpret_cast<HPSTR>(bytes_.data() + got), static_cast<LONG>(part));
        if (n < 0) throw ToolError(path_ + ": read failed");
        if (n == 0) break;
        got += n;
    }
    const std::int64_t frames = got / frameBytes;
    if (frames < count)
        throw ToolError(path_ + ": the file ends after " + std::to_string(position_ + frames) +
                        " of its " + std::to_string(frames_) + " frames");
    Convert(bytes_.data(), dest, frames * channels_);
    position_ += frames;
    return frames;
}

void MmioWavReader::Convert(const unsigned char* p, float* dest, std::int64_t samples) const {
    // The integer scales are powers of two, so each product is exact once the integer is a float.
    switch (encoding_) {
    case Encoding::Unsigned8:
        for (std::int64_t i = 0; i < samples; ++i) dest[i] = float(int(p[i]) - 128) * (1.0f / 128);
        break;
    case Encoding::Signed16:
        for (std::int64_t i = 0; i < samples; ++i, p += 2)
            dest[i] = float(std::int16_t(Get16(p))) * (1.0f / 32768);
        break;
    case Encoding::Signed24:
        for (std::int64_t i = 0; i < samples; ++i, p += 3) {
            const std::int32_t v =
                std::int32_t(std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 |
                             std::uint32_t(p[2]) << 24) >>
                8;
            dest[i] = float(v) * (1.0f / 8388608);
        }
        break;
    case Encoding::Signed32:
        // A 32-bit integer rounds to the nearest float first, as it does on the native side.
        for (std::int64_t i = 0; i < samples; ++i, p += 4)
            dest[i] = float(std::int32_t(Get32(p))) * (1.0f / 2147483648.0f);
        break;
    case Encoding::Float32:
        std::memcpy(dest, p, static_cast<size_t>(samples) * 4);
        break;
    case Encoding::Float64:
        for (std::int64_t i = 0; i < samples; ++i, p += 8) {
            double v;
            std::memcpy(&v, p, 8);
            dest[i] = static_cast<float>(v);
        }
        break;
    }
}
