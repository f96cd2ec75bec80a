#include "RenderOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "EffectState.h"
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
    errno = 0;
    char* end = nullptr;
    const long long frames = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || frames < 1 ||
        frames > std::numeric_limits<std::int32_t>::max())
        throw bad();
    return static_cast<std::int32_t>(frames);
}

void SetOnce(std::string& field, const std::string& option, const std::string& value) {
    if (!field.empty()) throw ToolError(option + " given twice");
    if (value.empty()) throw ToolError(option + " needs a file name");
    field = value;
}

}  // namespace

bool RenderOptions::HasEffectSettings() const {
    return !sets.empty() || !statePath.empty() || !saveStatePath.empty() || blockGiven;
}

RenderOptions ParseRenderOptions(int argc, char** argv, int first, const std::string& program,
                                 const OtherOptionHandler& other) {
    RenderOptions options;
    bool optionsEnded = false;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.files.push_back(arg);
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
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            valueAttached = true;
        }
        const auto takeValue = [&]() -> std::string {
            if (valueAttached) return value;
            if (i + 1 >= argc) throw ToolError(name + " needs a value");
            return argv[++i];
        };

        if (name == "--set") {
            const std::string assignment = takeValue();
            const std::size_t split = assignment.find('=');
            if (split == std::string::npos)
                throw ToolError("--set " + assignment + ": expected NAME=VALUE");
            options.sets.emplace_back(assignment.substr(0, split), assignment.substr(split + 1));
        } else if (name == "--state") {
            SetOnce(options.statePath, name, takeValue());
        } else if (name == "--save-state") {
            SetOnce(options.saveStatePath, name, takeValue());
        } else if (name == "--block") {
            if (options.blockGiven) throw ToolError("--block given twice");
            options.blockFrames = ParseBlockFrames(takeValue());
            options.blockGiven = true;
        } else {
            switch (other ? other(name, valueAttached) : OtherOption::Unknown) {
            case OtherOption::Taken:
                break;
            case OtherOption::Last:
                return options;
            case OtherOption::Unknown:
                throw ToolError("unknown option " + name + " (see " + program + " --help)");
            }
        }
    }
    return options;
}

void RequireFiles(const RenderOptions& options, std::initializer_list<const char*> names,
                  const std::string& program) {
    const std::vector<std::string>& files = options.files;
    if (files.size() < names.size()) {
        std::string missing;
        for (auto name = names.begin() + files.size(); name != names.end(); ++name)
            missing += (missing.empty() ? "" : " and ") + std::string(*name);
        throw ToolError("missing " + missing + " (see " + program + " --help)");
    }
    if (files.size() > names.size())
        throw ToolError("unexpected argument " + files[names.size()] + " (see " + program +
                        " --help)");
    RequireFileNames(files);
}

void RequireFileNames(const std::vector<std::string>& files) {
    for (const std::string& file : files)
        if (file.empty()) throw ToolError("an empty file name");
}

namespace {

// One option's help: its name, then the text in a column of its own, wrapped at spaces to
// lines of at most 88 characters.
std::string HelpEntry(const std::string& option, const std::string& text) {
    constexpr std::size_t kTextColumn = 23, kWidth = 88;
    std::string out;
    std::string line = "  " + option;
    line.resize(std::max(line.size() + 1, kTextColumn), ' ');
    bool lineHasText = false;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (lineHasText && line.size() + 1 + word.size() > kWidth) {
            out += line + "\n";
            line.assign(kTextColumn, ' ');
            lineHasText = false;
        }
        if (lineHasText) line += ' ';
        line += word;
        lineHasText = true;
    }
    return out + line + "\n";
}

}  // namespace

std::string RenderOptionsHelp(const char* saveState) {
    std::string names;
    for (const char* name : kEffectParameterNames) names += (names.empty() ? "" : ", ") + std::string(name);
    return HelpEntry("--set NAME=VALUE", "set one parameter (" + names +
                                             ") to a decimal float; applied in order, on top of "
                                             "--state or the defaults") +
           HelpEntry("--state FILE", "start from a saved 36-byte state instead of the defaults") +
           HelpEntry("--save-state FILE", saveState) +
           HelpEntry("--block FRAMES", "frames per buffer handed to the effect (default 512); the "
                                       "result is the same for every size") +
           HelpEntry("-h, --help", "show this text");
}

}  // namespace vemra::render
