/*
 * Reads the arguments of render in one pass from left to right: options are stored as they are
 * met, the rest is collected as file names, and the number of names is judged only after the pass.
 * Small helpers check single values, and every refusal is a ToolError, so a caller never receives
 * half-filled options.
 */
#include "RenderOptions.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "ToolError.h"

using vemra::render::ToolError;

namespace {

// "512" gives 512, while "0", "+5", "5k" and "2147483648" are refused.
std::int32_t ParseBlockFrames(const std::string& text) {
    const auto bad = [&] {
        return ToolError("--block " + text + ": expected a whole number of frames from 1 to " +
                         std::to_string(std::numeric_limits<std::int32_t>::max()));
    };
    // strtoll alone would accept leading blanks and a sign.
    if (text.empty() || text[0] < '0' || text[0] > '9') throw bad();
    // strtoll reports overflow through errno and does not reset it on success, so an older error
    // would otherwise count against a good number.
    errno = 0;
    char* end = nullptr;
    const long long frames = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || frames < 1 || frames > std::numeric_limits<std::int32_t>::max()) throw bad();
    return static_cast<std::int32_t>(frames);
}

// An empty field means "not given yet". That holds only because an empty value is refused.
void SetOnce(std::string& field, const std::string& option, const std::string& value) {
    if (!field.empty()) throw ToolError(option + " given twice");
    if (value.empty()) throw ToolError(option + " needs a file name");
    field = value;
}

}  // namespace

RenderOptions ParseRenderOptions(int argc, char** argv, int first) {
    RenderOptions options;
    std::vector<std::string> files;
    bool blockGiven = false;
    bool optionsEnded = false;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" or an empty argument counts as a file name; the empty one is refused after
        // the loop.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name=value" or "--name value".
        std::string name = arg;
        std::string value;
        bool valueAttached = false;
        const std::size_t eq = arg.find('=');
        // The first '=' splits, so "--set=NAME=1" becomes "--set" and "NAME=1".
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            valueAttached = true;
        }
        // Consumes the next argument even when it begins with a dash, and moves i so that the loop
        // does not see it again. Call it once per option.
        const auto takeValue = [&]() -> std::string {
            if (valueAttached) return value;
            if (i + 1 >= argc) throw ToolError(name + " needs a value");
            return argv[++i];
        };
        if (name == "--set") {
            const std::string assignment = takeValue();
            const std::size_t split = assignment.find('=');
            if (split == std::string::npos) throw ToolError("--set " + assignment + ": expected NAME=VALUE");
            options.sets.emplace_back(assignment.substr(0, split), assignment.substr(split + 1));
        } else if (name == "--state") {
            SetOnce(options.statePath, name, takeValue());
        } else if (name == "--save-state") {
            SetOnce(options.saveStatePath, name, takeValue());
        } else if (name == "--block") {
            // A flag is needed because the default of 512 cannot be told from a given 512.
            if (blockGiven) throw ToolError("--block given twice");
            options.blockFrames = ParseBlockFrames(takeValue());
            blockGiven = true;
        } else {
            throw ToolError("unknown option " + name + " (see vemra-host --help)");
        }
    }
    if (files.empty()) throw ToolError("missing IN and OUT (see vemra-host --help)");
    if (files.size() < 2) throw ToolError("missing OUT (see vemra-host --help)");
    if (files.size() > 2) throw ToolError("unexpected argument " + files[2] + " (see vemra-host --help)");
    for (const std::string& file : files)
        if (file.empty()) throw ToolError("an empty file name");
    options.in = files[0];
    options.out = files[1];
    return options;
}
