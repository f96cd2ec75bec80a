#include "CommandLine.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "ToolError.h"

namespace vemra::render {

const char* UsageText() {
    return
        "usage: vemra-render [options] IN OUT       render IN through the effect into OUT\n"
        "       vemra-render [options] --demo OUT   render the built-in demo signal\n"
        "       vemra-render --demo-input OUT       write the demo signal itself, unprocessed\n"
        "       vemra-render --stats FILE...        print each file's peak and RMS\n"
        "\n"
        "options (before or after the file names):\n"
        "  --set NAME=VALUE     set one parameter (Frequency, QWidth, LowGain, MidGain, HighGain,\n"
        "                       LowDist, MidDist, HighDist, OutGain) to a decimal float; applied\n"
        "                       in order, on top of --state or the defaults\n"
        "  --state FILE         start from a saved 36-byte state instead of the defaults\n"
        "  --save-state FILE    also write the parameters used as a 36-byte state\n"
        "  --block FRAMES       frames per buffer handed to the effect (default 512); the\n"
        "                       result is the same for every size\n"
        "  -h, --help           show this text\n"
        "\n"
        "IN is any file libsndfile reads, mono or stereo at more than 44000 Hz; integer samples\n"
        "are converted to float, float samples pass unchanged. OUT is always a 32-bit float WAV\n"
        "with IN's rate and channels, and appears only once it is complete.\n"
        "exit status: 0 done, 1 error, 2 the effect refuses IN's format, 130 interrupted\n";
}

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

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine cl;
    bool modeGiven = false;
    bool blockGiven = false;
    bool optionsEnded = false;
    std::string modeOption;

    const auto setMode = [&](Mode mode, const std::string& option) {
        if (modeGiven && cl.mode != mode)
            throw ToolError(option + " and " + modeOption + " cannot be combined");
        cl.mode = mode;
        modeGiven = true;
        modeOption = option;
    };

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            cl.files.push_back(arg);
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
        const auto noValue = [&] {
            if (valueAttached) throw ToolError(name + " takes no value");
        };

        if (name == "--set") {
            const std::string assignment = takeValue();
            const std::size_t split = assignment.find('=');
            if (split == std::string::npos)
                throw ToolError("--set " + assignment + ": expected NAME=VALUE");
            cl.sets.emplace_back(assignment.substr(0, split), assignment.substr(split + 1));
        } else if (name == "--state") {
            SetOnce(cl.statePath, name, takeValue());
        } else if (name == "--save-state") {
            SetOnce(cl.saveStatePath, name, takeValue());
        } else if (name == "--block") {
            if (blockGiven) throw ToolError("--block given twice");
            cl.blockFrames = ParseBlockFrames(takeValue());
            blockGiven = true;
        } else if (name == "--demo") {
            noValue();
            setMode(Mode::Demo, name);
        } else if (name == "--demo-input") {
            noValue();
            setMode(Mode::DemoInput, name);
        } else if (name == "--stats") {
            noValue();
            setMode(Mode::Stats, name);
        } else if (name == "-h" || name == "--help") {
            cl.mode = Mode::Help;
            return cl;
        } else {
            throw ToolError("unknown option " + name + " (see vemra-render --help)");
        }
    }

    // The modes that only write or read files take none of the effect's settings.
    if (cl.mode == Mode::DemoInput || cl.mode == Mode::Stats) {
        if (!cl.sets.empty() || !cl.statePath.empty() || !cl.saveStatePath.empty() || blockGiven)
            throw ToolError(modeOption + " takes no --set, --state, --save-state or --block");
    }

    const auto wantFiles = [&](std::size_t count, const char* names) {
        if (cl.files.size() < count)
            throw ToolError(std::string("missing ") + names + " (see vemra-render --help)");
        if (cl.files.size() > count)
            throw ToolError("unexpected argument " + cl.files[count] + " (see vemra-render --help)");
    };
    switch (cl.mode) {
    case Mode::Render:
        if (cl.files.empty()) throw ToolError("missing IN and OUT (see vemra-render --help)");
        wantFiles(2, "OUT");
        break;
    case Mode::Demo:
    case Mode::DemoInput:
        wantFiles(1, "OUT");
        break;
    case Mode::Stats:
        if (cl.files.empty()) throw ToolError("--stats needs at least one FILE");
        break;
    case Mode::Help:
        break;
    }
    for (const std::string& file : cl.files)
        if (file.empty()) throw ToolError("an empty file name");
    return cl;
}

}  // namespace vemra::render
