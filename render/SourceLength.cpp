#include "SourceLength.h"

namespace vemra::render {

std::string PromisesMoreThanHeld(const std::string& name, std::int64_t promised, std::int64_t held) {
    const std::string h = std::to_string(held);
    return name + ": its header promises " + std::to_string(promised) + " frames but the file holds " +
           h + "; taking those " + h;
}

std::string DataBeyondHeader(const std::string& name, std::int64_t bytes, std::int64_t frames) {
    return name + ": " + std::to_string(bytes) + " bytes after the " + std::to_string(frames) +
           " frames that its header gives are not read";
}

std::string StreamEndsEarly(const std::string& name, std::int64_t got, std::int64_t promised) {
    return name + ": the stream ends after " + std::to_string(got) + " of the " +
           std::to_string(promised) + " frames that its header promises";
}

}  // namespace vemra::render
