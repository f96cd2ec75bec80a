// Stereo ports that share memory. The plug-in reads a chunk of both inputs into its own buffer
// before it writes that chunk of both outputs, so one chunk is safe for any overlap; across
// chunks an output that begins inside an input, ahead of it, would overwrite input samples that
// a later chunk has still to read. The two channels' filters are independent, so the inputs can
// first be moved into the outputs, a channel at a time: memmove makes one channel safe for any
// overlap, and the order is safe where the channel moved first does not overwrite the other's
// input. After that the outputs are processed in place. What no order of moves untangles (each
// output on the other channel's input, and one of them beginning inside an input) needs a
// buffer as long as the block: the plug-in has one as long as the longest block the host says
// it will run. Outputs on each other cannot both hold their samples and are left as they come.
// Portable: no LV2 header.
#pragma once

#include <cstdint>

namespace vemra::lv2 {

struct StereoPorts {
    const float* in[2];
    float* out[2];
};

// [audio thread] Where a run of `frames` frames, read and written in chunks of `chunkFrames`,
// must read its inputs from: `ports.in`, or `ports.out` after moving the inputs there.
// Allocates nothing; costs a few comparisons where no output begins inside an input.
StereoPorts UntangledPorts(const StereoPorts& ports, std::uint32_t frames,
                           std::uint32_t chunkFrames);

}  // namespace vemra::lv2
