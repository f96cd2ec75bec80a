/*
 * Builds the WAV in memory and hands it on in large pieces: the header goes into pending_ first,
 * samples are appended behind it, and Flush passes the whole to the OutputTarget. Close must
 * follow the last Write, as no destructor flushes what is left. Where the target can be rewritten,
 * Close then puts a header with the counted sizes over the first one.
 */
#include "FloatWavWriter.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "ToolError.h"

namespace vemra::render {

namespace {

// A threshold, not a cap: it is tested after the samples are appended, so a large Write goes out
// in one piece.
constexpr std::size_t kFlushBytes = 1 << 16;

// Fills a header from its first byte on, little-endian.
struct HeaderWriter {
    // The fields land in the order of the calls, and their sizes must add up to kHeaderBytes.
    std::array<unsigned char, FloatWavWriter::kHeaderBytes>& bytes;
    std::size_t at = 0;

    // Lowest byte first: Put(18, 4) stores 18, 0, 0, 0.
    void Put(std::uint32_t v, int size) {
        for (int i = 0; i < size; ++i) bytes[at++] = static_cast<unsigned char>(v >> (8 * i));
    }
    void Tag(const char* tag) {
        for (int i = 0; i < 4; ++i) bytes[at++] = static_cast<unsigned char>(tag[i]);
    }
};

}  // namespace

std::int64_t FloatWavWriter::MaxFrames(int channels, bool streamed) {
    if (streamed) return INT64_MAX;
    // The RIFF size counts everything after its own 8 bytes.
    const std::int64_t maxDataBytes = 0xFFFFFFFFll - (kHeaderBytes - 8);
    // Rounds down to whole frames: in stereo 4294967245 / 8 gives 536870905.
    return maxDataBytes / (std::int64_t(channels) * 4);
}

FloatWavWriter::FloatWavWriter(OutputTarget& file, int channels, int sampleRate)
    : file_(file), streamed_(!file.CanRewrite()), channels_(channels), sampleRate_(sampleRate) {
    // Until Close knows them, and for good in a stream, the sizes are at their largest.
    const auto header = Header(false);
    pending_.assign(header.begin(), header.end());
}

std::array<unsigned char, FloatWavWriter::kHeaderBytes> FloatWavWriter::Header(bool sized) const {
    const std::uint32_t blockAlign = std::uint32_t(channels_) * 4;
    // Fits 32 bits only while frames_ is within MaxFrames, which the caller has to see to. Ten
    // stereo frames give 80 data bytes and a RIFF size of 130.
    const std::uint32_t dataBytes = sized ? std::uint32_t(frames_ * blockAlign) : 0xFFFFFFFFu;
    const std::uint32_t riffBytes =
        sized ? std::uint32_t(kHeaderBytes - 8) + dataBytes : 0xFFFFFFFFu;
    const std::uint32_t frameCount = sized ? std::uint32_t(frames_) : 0xFFFFFFFFu;
    std::array<unsigned char, kHeaderBytes> bytes{};
    HeaderWriter h{bytes};
    h.Tag("RIFF");
    h.Put(riffBytes, 4);
    h.Tag("WAVE");
    h.Tag("fmt ");
    h.Put(18, 4);
    h.Put(3, 2);  // IEEE float
    h.Put(std::uint32_t(channels_), 2);
    h.Put(std::uint32_t(sampleRate_), 4);
    h.Put(std::uint32_t(sampleRate_) * blockAlign, 4);
    h.Put(blockAlign, 2);
    h.Put(32, 2);
    h.Put(0, 2);  // cbSize: no extension
    h.Tag("fact");
    h.Put(4, 4);
    h.Put(frameCount, 4);
    h.Tag("data");
    h.Put(dataBytes, 4);
    return bytes;
}

void FloatWavWriter::Write(const float* samples, std::int64_t frames) {
    const std::size_t count = std::size_t(frames) * std::size_t(channels_);
    const std::size_t at = pending_.size();
    pending_.resize(at + 4 * count);
    // Taken after the resize, which may move the buffer.
    unsigned char* out = pending_.data() + at;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(out, samples, 4 * count);  // the file's byte order: the bits as they are
#else
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &samples[i], 4);
        for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
#endif
    frames_ += frames;
    if (pending_.size() >= kFlushBytes) Flush();
}

void FloatWavWriter::Flush() {
    file_.Write(pending_.data(), pending_.size());
    pending_.clear();
}

void FloatWavWriter::Close() {
    // Has to come before WriteAt: in a short file the first header is still in pending_, and
    // flushing it later would put it over the sized one.
    Flush();
    if (streamed_) return;
    const auto header = Header(true);
    file_.WriteAt(0, header.data(), header.size());
}

}  // namespace vemra::render
