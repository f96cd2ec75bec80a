// A saved state from any bytes, through LoadEffectState and through the --state reader: a
// record of exactly 36 bytes loads and saves back bit for bit, any other size is refused with
// the reader's one line and changes nothing.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EffectSettings.h"
#include "EffectState.h"
#include "ToolError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vemra;
    EffectState state = DefaultEffectState();
    const EffectState before = state;
    const bool loaded = LoadEffectState(state, data, size);
    if (loaded != (size == kEffectStateSize)) std::abort();
    unsigned char saved[kEffectStateSize];
    SaveEffectState(state, saved, sizeof saved);
    if (loaded ? std::memcmp(saved, data, size) != 0
               : std::memcmp(&state, &before, sizeof state) != 0)
        std::abort();

    char path[] = "/tmp/vemra-state-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    const bool written = write(fd, data, size) == ssize_t(size);
    close(fd);
    try {
        const EffectState read = render::ResolveEffectState(path, {});
        if (!written || size != kEffectStateSize ||
            render::EffectStateBytes(read) != std::string(saved, saved + kEffectStateSize))
            std::abort();
    } catch (const render::ToolError& e) {
        if (size == kEffectStateSize && written) std::abort();
    }
    unlink(path);
    return 0;
}
