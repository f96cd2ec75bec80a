// What a source's header says about its length against what the source holds, in the same
// words for both tools: a header that promises more than there is, or less, is reported, and
// a header that says nothing (a stream's sizes at their largest) is not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vemra::render {

// The largest 32-bit size: what streaming writers put in a WAV or AU header whose length they
// cannot know.
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFFu;

// How many of the bytes after a WAV file's data are whole chunks: other chunks may follow the
// data (a LIST of tags, say), and are no fault; bytes that are no chunk are.
std::size_t ChunkedLength(const std::string& tail);

// Chunks after a WAV file's data are looked at up to this size; past it, the bytes count as no
// chunk.
constexpr std::size_t kLargestChunkedTail = 1 << 20;

// "NAME: its header promises P frames but the file holds H; taking those H", from the data's
// sizes in bytes. Bytes of a frame that is not whole are named as such, on either side: "P
// frames and a partial frame of 3 bytes", "H frames and a partial frame of 2 bytes".
std::string PromisesMoreThanHeld(const std::string& name, std::int64_t promisedBytes,
                                 std::int64_t heldBytes, std::int64_t frameBytes);

// "NAME: its data ends in a partial frame of B bytes, which is not read", or "" when the data
// is whole frames.
std::string PartialFrameAtEnd(const std::string& name, std::int64_t dataBytes,
                              std::int64_t frameBytes);

// "NAME: B bytes after the F frames that its header gives are not read"
std::string DataBeyondHeader(const std::string& name, std::int64_t bytes, std::int64_t frames);

// "NAME: the stream ends after G of the P frames that its header promises"
std::string StreamEndsEarly(const std::string& name, std::int64_t got, std::int64_t promised);

}  // namespace vemra::render
