// vemra-host: what a host application does with the plug-in, from the command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "Commands.h"
#include "Interrupt.h"
#include "RenderOptions.h"
#include "ToolError.h"

using vemra::render::ToolError;

namespace {

// The render options come from RenderOptionsHelp, while the text for the other commands and the
// exit statuses is written out here and has to be kept in step with them by hand.
std::string Usage() {
    return "usage: vemra-host render [options] IN OUT   render IN through the plug-in into OUT\n"
           "       vemra-host register                  register VemraKalidor.tlb and "
           "VemraKalidor.dll\n"
           "       vemra-host unregister                remove both registrations\n"
           "       vemra-host info                      the plug-in's factories, texts and "
           "version\n"
           "       vemra-host edit [options]            the editor page in a window, with Apply,\n"
           "                                            Revert and Save state\n"
           "       vemra-host validate [options]        check a plug-in of this framework: "
           "lifecycle,\n"
           "                                            state, formats, threads, editor, bad "
           "values\n"
           "\n"
           "render options (before or after the file names):\n" +
           vemra::render::RenderOptionsHelp("also write the state the effect saves, 36 bytes") +
           "\n"
           "validate options (run under a display for the editor checks):\n"
           "  --plugin PATH.dll    the plug-in to check (default: VemraKalidor.dll beside this "
           "program)\n"
           "  --level 1..5         how hard: each level runs four times the rounds (default 1)\n"
           "  --seed S             the random choices (default: new each run, printed to replay "
           "it)\n"
           "  --seconds N          how long each timed check runs (default 1, 3, 10, 30, 120 by "
           "level)\n"
           "  --check NAME         run only this check (repeatable): lifecycle, state, formats, "
           "memory,\n"
           "                       fire, fire-states, fire-fields, fire-one-set, editor, nulls, "
           "float-env\n"
           "  prints one line per check and \"N passed, N failed\"; exit status 1 on any failure\n"
           "\n"
           "edit options:\n"
           "  --state FILE         start from a saved 36-byte state instead of the defaults; Save\n"
           "                       state offers to write it back\n"
           "  --screenshot FILE    save the window as a BMP picture and exit\n"
           "\n"
           "The plug-in is VemraKalidor.dll beside this program, loaded with its framework "
           "CWDXPX1.dll.\n"
           "IN is a WAV file, mono or stereo at more than 44000 Hz: 8-, 16-, 24- or 32-bit "
           "integer\n"
           "samples are converted to float, float samples pass unchanged. OUT is always a 32-bit "
           "float\n"
           "WAV with IN's rate and channels, and appears only once it is complete.\n"
           "exit status: 0 done, 1 error, 2 the effect refuses IN's format, 130 interrupted\n";
}

// Only the exact spellings count: "--help=render" is not a request for help.
bool IsHelp(const char* arg) {
    return std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0;
}

// Run has answered a --help anywhere before the command sees its arguments.
void NoArguments(int argc, const char* command) {
    // argv[0] is the program and argv[1] the command, so a count above 2 means that something
    // follows the command.
    if (argc > 2)
        throw ToolError(std::string(command) + " takes no arguments (see vemra-host --help)");
}

// Picks the command by its first argument and returns the exit status. Help is dealt with before
// any command runs, and a missing or unknown command leaves as a ToolError.
int Run(int argc, char** argv) {
    if (argc < 2)
        throw ToolError(
            "missing a command: render, edit, validate, register, unregister or info (see "
            "vemra-host --help)");
    const char* command = argv[1];
    // Help that was asked for goes to standard output with status 0, unlike a missing command,
    // which is an error.
    if (IsHelp(command)) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    // Looks through the arguments before any command parses them, so "render --help" works without
    // file names. The search ends at "--", after which "-h" may be a file: "render -- -h OUT"
    // renders a file named -h. It does not know which arguments are option values, so "--state -h"
    // prints the help as well.
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (IsHelp(argv[i])) {
            std::fputs(Usage().c_str(), stdout);
            return 0;
        }
    }
    if (std::strcmp(command, "render") == 0) {
        // The 2 is the index of the first argument after the command name; edit and validate
        // receive the same index.
        const vemra::render::RenderOptions options =
            vemra::render::ParseRenderOptions(argc, argv, 2, "vemra-host");
        // RenderCommand takes files[0] and files[1] without checking how many there are, so this
        // call has to stay ahead of it.
        vemra::render::RequireFiles(options.files, {"IN", "OUT"}, "vemra-host");
        // Comes once the arguments are accepted and before RenderCommand, which creates the
        // temporary output file.
        vemra::render::CatchInterrupts();
        return RenderCommand(options);
    }
    if (std::strcmp(command, "register") == 0) {
        // Runs before the command itself, so that a stray argument stops it before anything is
        // registered; unregister keeps the same order.
        NoArguments(argc, command);
        return RegisterCommand();
    }
    if (std::strcmp(command, "unregister") == 0) {
        NoArguments(argc, command);
        return UnregisterCommand();
    }
    // These two parse their own options, and so get the whole argument list instead of a parsed
    // structure.
    if (std::strcmp(command, "edit") == 0) return EditCommand(argc, argv, 2);
    if (std::strcmp(command, "validate") == 0) return ValidateCommand(argc, argv, 2);
    if (std::strcmp(command, "info") == 0) {
        NoArguments(argc, command);
        return InfoCommand();
    }
    // Reached only when no name above matched. The comparisons are exact and respect case, so
    // "Render" ends here too.
    throw ToolError(std::string("unknown command ") + command + " (see vemra-host --help)");
}

}  // namespace

// Run is handed over, not called, because it lets its ToolErrors escape; the value RunTool returns
// becomes the exit status.
int main(int argc, char** argv) { return vemra::render::RunTool("vemra-host", Run, argc, argv); }
