#include "MmioWavWriter.h"

#include <cstring>

namespace {

constexpr std::int64_t kHeaderBytes = 58;  // RIFF 12, fmt 8 + 18, fact 8 + 4, data 8

void Put16(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// mmio's own file procedure opens files by name (128 characters at most) and, under Wine,
// reports success for writes that failed. This one works on the OutputFile's handle, which
// keeps the first error and the end of what was written for its Commit to check.
LRESULT CALLBACK OutputFileProc(LPSTR info, UINT message, LPARAM first, LPARAM second) {
    auto* mmio = reinterpret_cast<MMIOINFO*>(info);
    auto* file = reinterpret_cast<OutputFile*>(mmio->adwInfo[0]);
    switch (message) {
    case MMIOM_OPEN:
        mmio->lDiskOffset = 0;
        return MMSYSERR_NOERROR;
    case MMIOM_CLOSE:
        return MMSYSERR_NOERROR;
    case MMIOM_READ: {
        const LONG n =
            file->ReadAt(mmio->lDiskOffset, reinterpret_cast<void*>(first), size_t(second));
        if (n > 0) mmio->lDiskOffset += n;
        return n;
    }
    case MMIOM_WRITE:
    case MMIOM_WRITEFLUSH:
        if (file->WriteAt(mmio->lDiskOffset, reinterpret_cast<const void*>(first),
                          size_t(second)) != 0)
            return -1;
        mmio->lDiskOffset += LONG(second);
        return second;
    case MMIOM_SEEK: {
        LONG to = LONG(first);
        if (second == SEEK_CUR)
            to += mmio->lDiskOffset;
        else if (second == SEEK_END)
            return -1;  // never asked for by the writer
        mmio->lDiskOffset = to;
        return to;
    }
    }
    return MMSYSERR_NOERROR;
}

}  // namespace

std::int64_t MmioWavWriter::MaxFrames(int channels) {
    return (0x7FFFFFFFll - kHeaderBytes) / (std::int64_t(channels) * 4);
}

MmioWavWriter::MmioWavWriter(OutputFile& file, int channels, int sampleRate)
    : file_(file), channels_(channels) {
    MMIOINFO info = {};
    info.pIOProc = OutputFileProc;
    info.adwInfo[0] = static_cast<DWORD>(reinterpret_cast<DWORD_PTR>(&file_));
    // mmio's default buffer is 8 KB: a long render would go out in tens of thousands of
    // writes and seeks through OutputFileProc. A megabyte makes them a few hundred.
    info.cchBuffer = 1 << 20;
    mmio_ = mmioOpenA(nullptr, &info, MMIO_READWRITE | MMIO_ALLOCBUF);
    if (!mmio_) file_.Fail("cannot open the temporary file");

    riff_.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioCreateChunk(mmio_, &riff_, MMIO_CREATERIFF) != MMSYSERR_NOERROR) Fail("write failed");

    const std::uint32_t blockAlign = std::uint32_t(channels) * 4;
    unsigned char format[18];
    Put16(format, 3);  // IEEE float
    Put16(format + 2, static_cast<unsigned>(channels));
    Put32(format + 4, std::uint32_t(sampleRate));
    Put32(format + 8, std::uint32_t(sampleRate) * blockAlign);
    Put16(format + 12, blockAlign);
    Put16(format + 14, 32);
    Put16(format + 16, 0);  // cbSize: no extension
    MMCKINFO chunk = {};
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioCreateChunk(mmio_, &chunk, 0) != MMSYSERR_NOERROR ||
        mmioWrite(mmio_, reinterpret_cast<const char*>(format), sizeof format) != sizeof format ||
        mmioAscend(mmio_, &chunk, 0) != MMSYSERR_NOERROR)
        Fail("write failed");

    // The frame count, filled in by Close.
    unsigned char frames[4] = {};
    chunk = {};
    chunk.ckid = mmioFOURCC('f', 'a', 'c', 't');
    if (mmioCreateChunk(mmio_, &chunk, 0) != MMSYSERR_NOERROR) Fail("write failed");
    factValueAt_ = static_cast<LONG>(chunk.dwDataOffset);
    if (mmioWrite(mmio_, reinterpret_cast<const char*>(frames), 4) != 4 ||
        mmioAscend(mmio_, &chunk, 0) != MMSYSERR_NOERROR)
        Fail("write failed");

    data_.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioCreateChunk(mmio_, &data_, 0) != MMSYSERR_NOERROR) Fail("write failed");
}

MmioWavWriter::~MmioWavWriter() {
    if (mmio_) mmioClose(mmio_, 0);
}

void MmioWavWriter::Fail(const char* what) {
    if (mmio_) mmioClose(mmio_, 0);
    mmio_ = nullptr;
    file_.Fail(what);
}

void MmioWavWriter::Write(const float* samples, std::int64_t frames) {
    // Little-endian on every Windows target: the bits go out as they are.
    const std::int64_t bytes = frames * channels_ * 4;
    const char* p = reinterpret_cast<const char*>(samples);
    for (std::int64_t done = 0; done < bytes;) {
        const LONG part = static_cast<LONG>(bytes - done < 0x40000000 ? bytes - done : 0x40000000);
        if (mmioWrite(mmio_, p + done, part) != part) Fail("write failed (is the disk full?)");
        done += part;
    }
    frames_ += frames;
}

void MmioWavWriter::Close() {
    if (mmioAscend(mmio_, &data_, 0) != MMSYSERR_NOERROR ||
        mmioAscend(mmio_, &riff_, 0) != MMSYSERR_NOERROR)
        Fail("write failed (is the disk full?)");
    unsigned char frames[4];
    Put32(frames, std::uint32_t(frames_));
    if (mmioSeek(mmio_, factValueAt_, SEEK_SET) != factValueAt_ ||
        mmioWrite(mmio_, reinterpret_cast<const char*>(frames), 4) != 4)
        Fail("write failed");
    HMMIO mmio = mmio_;
    mmio_ = nullptr;
    if (mmioClose(mmio, 0) != MMSYSERR_NOERROR) file_.Fail("write failed (is the disk full?)");
    // What mmio's answers do not tell, OutputFile::Commit does: the first failed write, and
    // whether the file holds all that was written.
}
