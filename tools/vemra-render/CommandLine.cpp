/*
 * Turns the command line into a CommandLine and holds the text of --help. ParseRenderOptions is
 * given the arguments and a callback for the options that only this tool has; the callback writes
 * the mode and the anti-aliasing setting straight into the result. Checks that need the whole
 * line, such as a mode against the effect's settings or the number of files, wait until that call
 * has returned.
 */
#include "CommandLine.h"

#include "EffectState.h"
#include "ToolError.h"

namespace vemra::render {

std::string UsageText() {
    // VEMRA_EFFECT_STATE_SIZE_TEXT below has to be a string literal, since it is joined to the
    // literals on either side of it at compile time.
    return "usage: vemra-render [options] IN OUT       render IN through the effect into OUT\n"
           "       vemra-render [options] --demo OUT   render the built-in demo signal\n"
           "       vemra-render --demo-input OUT       write the demo signal itself, unprocessed\n"
           "       vemra-render --stats FILE...        print each file's peak and RMS\n"
           "\n"
           "options (before or after the file names):\n" +
           HelpEntry("--anti-aliasing SETTING",
                     "off (the default: the DLL's processing, bit for bit), 2x, 4x or 8x: run the "
                     "curves at that many times the rate, so that fewer harmonics fold back as "
                     "harsh tones; each costs more time, and OUT still lines up with IN") +
           RenderOptionsHelp("also write the parameters used as a " VEMRA_EFFECT_STATE_SIZE_TEXT
                             "-byte state") +
           "\n"
           "IN is any file libsndfile reads, mono or stereo at more than 44000 Hz; integer "
           "samples\n"
           "are converted to float, float samples pass unchanged. The rates are the DLL's, whose\n"
           "renders this one matches to the bit; the LV2 plug-in also runs lower ones, with its\n"
           "filter held stable where it would not be. OUT is always a 32-bit float WAV\n"
           "with IN's rate and channels, and appears only once it is complete.\n"
           "exit status: 0 done, 1 error, 2 the effect refuses IN's format, 130 interrupted\n";
}

namespace {

// Render has no entry because it is what remains when no mode is named. A mode added here also
// needs a case in the switch over the files below.
constexpr struct {
    const char* option;
    Mode mode;
} kModeOptions[] = {
    {"--demo", Mode::Demo},
    {"--demo-input", Mode::DemoInput},
    {"--stats", Mode::Stats},
};

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine cl;
    // cl.mode starts as Render, so it cannot tell whether a mode was named; modeOption keeps the
    // name for the error messages.
    bool modeGiven = false;
    std::string modeOption;

    // This tool's options beyond those of a render: the modes and --help.
    const auto takeModeOption = [&](const std::string& name, OptionValue& value) {
        if (name == "-h" || name == "--help") {
            // Set without a look at modeGiven, so "--demo --help" shows the help and is no
            // conflict.
            cl.mode = Mode::Help;
            return OptionAnswer::Last;
        }
        if (name == "--anti-aliasing") {
            if (cl.antiAliasingGiven) throw ToolError("--anti-aliasing given twice");
            const std::string setting = value.Take();
            if (!alias::SettingOfSymbol(setting.c_str(), cl.antiAliasing))
                throw ToolError("--anti-aliasing " + setting + ": expected off, 2x, 4x or 8x");
            // Kept apart from the setting so that even an explicit "off" is refused with --stats
            // or --demo-input.
            cl.antiAliasingGiven = true;
            return OptionAnswer::Taken;
        }
        for (const auto& [option, mode] : kModeOptions) {
            if (name != option) continue;
            if (value.Attached()) throw ToolError(name + " takes no value");
            // The same mode twice is accepted, but "--demo --stats" throws "--stats and --demo
            // cannot be combined".
            if (modeGiven && cl.mode != mode)
                throw ToolError(name + " and " + modeOption + " cannot be combined");
            cl.mode = mode;
            modeGiven = true;
            modeOption = name;
            return OptionAnswer::Taken;
        }
        return OptionAnswer::Unknown;
    };
    // Parsing starts at 1 to pass over the program's name.
    cl.options = ParseRenderOptions(argc, argv, 1, "vemra-render", takeModeOption);
    // Help leaves before the checks below, which would otherwise refuse it for want of file names.
    if (cl.mode == Mode::Help) return cl;

    // The modes that only write or read files take none of the effect's settings.
    if ((cl.mode == Mode::DemoInput || cl.mode == Mode::Stats) &&
        (cl.options.HasEffectSettings() || cl.antiAliasingGiven))
        throw ToolError(modeOption +
                        " takes no --set, --state, --save-state, --block or --anti-aliasing");

    switch (cl.mode) {
    case Mode::Render:
        RequireFiles(cl.options.files, {"IN", "OUT"}, "vemra-render");
        break;
    case Mode::Demo:
    case Mode::DemoInput:
        RequireFiles(cl.options.files, {"OUT"}, "vemra-render");
        break;
    case Mode::Stats:
        if (cl.options.files.empty()) throw ToolError("--stats needs at least one FILE");
        RequireFileNames(cl.options.files);
        break;
    case Mode::Help:
        break;
    }
    return cl;
}

}  // namespace vemra::render
