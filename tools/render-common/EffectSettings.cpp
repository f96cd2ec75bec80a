/*
 * Reads effect parameters from command-line text and from a saved record, and packs them back into
 * record bytes. ResolveEffectState picks the base state first and then overwrites single fields in
 * it, so a set value wins over the file's. Failures leave as ToolError with the option and its
 * value in front, and no partly filled state reaches the caller.
 */
#include "EffectSettings.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ToolError.h"

namespace vemra::render {

// Empty text has to be caught before strtof, which would stop at the terminator at once and pass
// as 0.
float ParseParameterValue(const std::string& name, const std::string& text) {
    const std::string where = "--set " + name + "=" + text + ": ";
    // strtof skips leading blanks; a value with blanks around it is a typing slip, not a number.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        throw ToolError(where + "the value is not a number");
    // strtof sets errno only on a range error, so a stale ERANGE would condemn a typed "inf".
    errno = 0;
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (*end != '\0') throw ToolError(where + "the value is not a number");
    // "1e39" gives infinity with ERANGE and is refused; "inf" leaves errno at 0 and passes, and so
    // does a value too small for a float, which is no infinity.
    if (errno == ERANGE && std::isinf(value))
        throw ToolError(where + "the value is beyond the range of a 32-bit float");
    return value;
}

namespace {

std::string NameList() {
    std::string names;
    for (const char* n : kEffectParameterNames) names += (names.empty() ? "" : ", ") + std::string(n);
    return names;
}

EffectState LoadStateFile(const std::string& path) {
    const std::string where = "--state " + path + ": ";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         std::fclose);
    if (!file) throw ToolError(where + std::strerror(errno));

    // One byte more than a record is enough to tell that the file is too long.
    unsigned char bytes[kEffectStateSize + 1];
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, file.get());
    if (std::ferror(file.get())) throw ToolError(where + std::strerror(errno));

    EffectState state = DefaultEffectState();
    // A file of 37 bytes or more gives got = 37, hence "more than"; shorter ones are reported by
    // their exact count.
    if (!LoadEffectState(state, bytes, got)) {
        const std::string size = got > kEffectStateSize ? "more than 36 bytes"
                                                        : std::to_string(got) + " bytes";
        throw ToolError(where + size + "; a saved state is exactly 36 bytes");
    }
    return state;
}

}  // namespace

EffectState ResolveEffectState(const std::string& statePath,
                               const std::vector<std::pair<std::string, std::string>>& sets) {
    EffectState state = statePath.empty() ? DefaultEffectState() : LoadStateFile(statePath);
    // The name is looked up before its value is parsed, and a name given twice keeps the last
    // value.
    for (const auto& [name, text] : sets) {
        float* field = EffectParameter(state, name.c_str());
        if (!field)
            throw ToolError("--set " + name + "=" + text + ": unknown parameter " + name +
                            " (one of " + NameList() + ")");
        *field = ParseParameterValue(name, text);
    }
    return state;
}

// The record is binary and may hold zero bytes, so use size(), not c_str() alone.
std::string EffectStateBytes(const EffectState& state) {
    std::string bytes(kEffectStateSize, '\0');
    SaveEffectState(state, bytes.data(), bytes.size());
    return bytes;
}

}  // namespace vemra::render
