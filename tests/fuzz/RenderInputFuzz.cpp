// vemra-render's input path on any bytes as a file: opened by libsndfile in whatever format it
// recognises, its header checked against its length, read to the end. Nothing but a ToolError
// may come out.
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "SoundFileReader.h"
#include "ToolError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    char path[] = "/tmp/vemra-input-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    const bool written = write(fd, data, size) == ssize_t(size);
    close(fd);
    if (written) {
        try {
            vemra::render::SoundFileReader in(path);
            if (in.channels() <= 64) {
                std::vector<float> buffer(std::size_t(in.channels()) * 4096);
                while (in.Read(buffer.data(), 4096) > 0) {
                }
            }
        } catch (const vemra::render::ToolError&) {
        }
    }
    unlink(path);
    return 0;
}
