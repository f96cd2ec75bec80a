/*
 * Gathers the render options into one struct by handing ParseOptions a handler that knows four
 * names and passes the others on. Block sizes are checked here, while parameter assignments are
 * only split and stay text.
 */
#include "RenderOptions.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "EffectSettings.h"
#include "ToolError.h"

namespace vemra::render {

namespace {

std::int32_t ParseBlockFrames(const std::string& text) {
    const auto bad = [&] {
        return ToolError("--block " + text + ": expected a whole number of frames from 1 to " +
                         std::to_string(std::numeric_limits<std::int32_t>::max()));
    };
    // strtoll alone would accept leading blanks and a sign.
    if (text.empty() || text[0] < '0' || text[0] > '9') throw bad();
    // strtoll sets errno on overflow but never clears it, so an old error would refuse a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long long frames = std::strtoll(text.c_str(), &end, 10);
    // "512k" stops at the "k", "0" is below the range, and 2147483648 fits a long long but not the
    // result.
    if (errno != 0 || *end != '\0' || frames < 1 ||
        frames > std::numeric_limits<std::int32_t>::max())
        throw bad();
    return static_cast<std::int32_t>(frames);
}

}  // namespace

bool RenderOptions::HasEffectSettings() const {
    // blockGiven is tested instead of the size, so "--block 512" counts although it equals the
    // default.
    return !sets.empty() || !statePath.empty() || !saveStatePath.empty() || blockGiven;
}

RenderOptions ParseRenderOptions(int argc, char** argv, int first, const std::string& program,
                                 const OptionHandler& other) {
    RenderOptions options;
    const auto take = [&](const std::string& name, OptionValue& value) {
        if (name == "--set") {
            const std::string assignment = value.Take();
            // Splits at the first "=". "OutGain=" is kept with an empty value and "=1" with an
            // empty name.
            const std::size_t split = assignment.find('=');
            if (split == std::string::npos)
                throw ToolError("--set " + assignment + ": expected NAME=VALUE");
            options.sets.emplace_back(assignment.substr(0, split), assignment.substr(split + 1));
        } else if (name == "--state") {
            SetFileOnce(options.statePath, name, value.Take());
        } else if (name == "--save-state") {
            SetFileOnce(options.saveStatePath, name, value.Take());
        } else if (name == "--block") {
            // Tested before the value is taken, so a repeated --block at the end of the line is
            // reported as given twice. For the file options above, a missing value is reported
            // first.
            if (options.blockGiven) throw ToolError("--block given twice");
            options.blockFrames = ParseBlockFrames(value.Take());
            options.blockGiven = true;
        } else {
            // Calling an empty std::function would throw std::bad_function_call, hence the test.
            return other ? other(name, value) : OptionAnswer::Unknown;
        }
        return OptionAnswer::Taken;
    };
    // The handler fills options by reference, so sets and paths are complete once this returns.
    options.files = ParseOptions(argc, argv, first, program, take);
    return options;
}

// VEMRA_EFFECT_STATE_SIZE_TEXT is joined to its neighbours as adjacent literals, so it must remain
// a quoted string.
std::string RenderOptionsHelp(const char* saveState) {
    return HelpEntry("--set NAME=VALUE", "set one parameter (" + ParameterNameList() +
                                             ") to a decimal float; applied in order, on top of "
                                             "--state or the defaults") +
           HelpEntry("--state FILE", "start from a saved " VEMRA_EFFECT_STATE_SIZE_TEXT
                                     "-byte state instead of the defaults") +
           HelpEntry("--save-state FILE", saveState) +
           HelpEntry("--block FRAMES",
                     "frames per buffer handed to the effect (default 512); the "
                     "result is the same for every size") +
           HelpEntry("-h, --help", "show this text");
}

}  // namespace vemra::render
