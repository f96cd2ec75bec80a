#include "EffectSettings.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>

#include "ToolError.h"

namespace vemra::render {

namespace {

// Case-blind equality with a lower-case word.
bool IsWord(const std::string& text, const char* word) {
    if (text.size() != std::strlen(word)) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
    return true;
}

float Signed(bool negative, float magnitude) { return negative ? -magnitude : magnitude; }

}  // namespace

float ParseParameterValue(const std::string& name, const std::string& text) {
    const std::string where = "--set " + name + "=" + text + ": ";
    const auto notANumber = [&] { return ToolError(where + "the value is not a number"); };
    const auto beyondRange = [&] {
        return ToolError(where + "the value is beyond the range of a 32-bit float");
    };
    const auto roundsToZero = [&] {
        return ToolError(where +
                         "the value is too small for a 32-bit float, which would make it 0");
    };

    // The whole text, with no blanks around it: a value with blanks is a typing slip. The C
    // libraries' strtof differ between the two tools' platforms (in NaN payloads, for one), so
    // the parsing is the standard library's from_chars, which rounds correctly on both.
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) at = 1;
    const std::string rest = text.substr(at);
    if (IsWord(rest, "inf") || IsWord(rest, "infinity"))
        return Signed(negative, std::numeric_limits<float>::infinity());
    if (IsWord(rest, "nan")) return Signed(negative, std::numeric_limits<float>::quiet_NaN());
    if (rest.size() > 3 && IsWord(rest.substr(0, 4), "nan("))
        throw ToolError(where + "a NaN with a payload is not taken; nan gives the quiet NaN");

    const bool hex = rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X');
    const std::string body = hex ? rest.substr(2) : rest;
    if (body.empty() || !(std::isxdigit(static_cast<unsigned char>(body[0])) || body[0] == '.'))
        throw notANumber();
    float value = 0;
    const char* const end = body.data() + body.size();
    const auto parsed = std::from_chars(body.data(), end, value,
                                        hex ? std::chars_format::hex : std::chars_format::general);
    if (parsed.ptr != end || parsed.ec == std::errc::invalid_argument) throw notANumber();

    // A spelling of a nonzero number that would round to 0 or to infinity is refused: it was
    // not meant to be either.
    bool nonzero = false;
    for (const char c : body) {
        if ((!hex && (c == 'e' || c == 'E')) || (hex && (c == 'p' || c == 'P'))) break;
        if (c != '0' && c != '.') nonzero = true;
    }
    if (parsed.ec == std::errc::result_out_of_range) {
        double wide = 0;
        const auto widened = std::from_chars(
            body.data(), end, wide, hex ? std::chars_format::hex : std::chars_format::general);
        const std::size_t mark = body.find_first_of(hex ? "pP" : "eE");
        const bool small = widened.ec == std::errc()
                               ? std::fabs(wide) < 1
                               : mark != std::string::npos && body[mark + 1] == '-';
        throw small ? roundsToZero() : beyondRange();
    }
    if (std::isinf(value)) throw beyondRange();
    if (value == 0 && nonzero) throw roundsToZero();
    return Signed(negative, value);
}

std::string ParameterNameList() {
    std::string names;
    for (const char* n : kEffectParameterNames)
        names += (names.empty() ? "" : ", ") + std::string(n);
    return names;
}

namespace {

// The bands that a parameter other than OutGain drives to full scale when it is NaN or
// infinite: whatever the input, their values come out NaN or infinite and the shaping clips
// them to -1 or +1. Frequency leaves the high band alone, which the filter derives before it.
constexpr struct {
    float EffectState::*field;
    const char* bands;
} kDrivenBands[] = {
    {&EffectState::Frequency, "the low and mid bands"},
    {&EffectState::QWidth, "all three bands"},
    {&EffectState::LowGain, "the low band"},
    {&EffectState::MidGain, "the mid band"},
    {&EffectState::HighGain, "the high band"},
    {&EffectState::LowDist, "the low band"},
    {&EffectState::MidDist, "the mid band"},
    {&EffectState::HighDist, "the high band"},
};
static_assert(std::size(kDrivenBands) + 1 == kEffectParameterCount, "every parameter but OutGain");

// What the value does to the output, said after "used as given, it".
std::string WhatItDoes(float EffectState::*field, float value) {
    if (field == &EffectState::OutGain)
        return std::isnan(value) ? "makes every sample of the output NaN"
                                 : "makes the output infinite (NaN where the bands sum to 0)";
    for (const auto& [driven, bands] : kDrivenBands)
        if (driven == field) return std::string("drives ") + bands + " to full scale (-1 or +1)";
    return "makes the output meaningless";
}

void WarnOfValuesNotFinite(const EffectState& state) {
    for (int i = 0; i < kEffectParameterCount; ++i) {
        const float value = state.*kEffectParameterFields[i];
        if (std::isfinite(value)) continue;
        const char* shown = std::isnan(value) ? "NaN" : value > 0 ? "inf" : "-inf";
        Warn(std::string(kEffectParameterNames[i]) + " is " + shown + ": used as given, it " +
             WhatItDoes(kEffectParameterFields[i], value));
    }
}

}  // namespace

EffectState ReadEffectStateFile(const std::string& path, const std::string& where) {
    // The C libraries differ on a directory: glibc opens it and fails to read, Windows' refuses
    // to open it. Say the same in both tools.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) throw ToolError(where + "Is a directory");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         std::fclose);
    if (!file) throw ToolError(where + std::strerror(errno));

    // One byte more than a record is enough to tell that the file is too long.
    unsigned char bytes[kEffectStateSize + 1];
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, file.get());
    if (std::ferror(file.get())) throw ToolError(where + std::strerror(errno));

    EffectState state = DefaultEffectState();
    if (!LoadEffectState(state, bytes, got)) {
        const std::string size = got > kEffectStateSize ? "more than " VEMRA_EFFECT_STATE_SIZE_TEXT
                                                          " bytes"
                                                        : std::to_string(got) + " bytes";
        throw ToolError(where + size +
                        "; a saved state is exactly " VEMRA_EFFECT_STATE_SIZE_TEXT " bytes");
    }
    return state;
}

EffectState ResolveEffectState(const std::string& statePath,
                               const std::vector<std::pair<std::string, std::string>>& sets) {
    EffectState state = statePath.empty()
                            ? DefaultEffectState()
                            : ReadEffectStateFile(statePath, "--state " + statePath + ": ");
    for (const auto& [name, text] : sets) {
        float* field = EffectParameter(state, name.c_str());
        if (!field)
            throw ToolError(
                "--set " + name + "=" + text + ": " +
                (name.empty() ? "the parameter name is missing" : "unknown parameter " + name) +
                " (one of " + ParameterNameList() + ")");
        *field = ParseParameterValue(name, text);
    }
    WarnOfValuesNotFinite(state);
    return state;
}

std::string EffectStateBytes(const EffectState& state) {
    std::string bytes(kEffectStateSize, '\0');
    SaveEffectState(state, bytes.data(), bytes.size());
    return bytes;
}

}  // namespace vemra::render
