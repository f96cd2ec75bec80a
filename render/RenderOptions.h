// The options of a render, in the same words for vemra-render and vemra-host render:
// --set NAME=VALUE (in order), --state FILE, --save-state FILE, --block FRAMES, before or after
// the file names; "--name=value" is "--name value", and "--" ends the options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace vemra::render {

struct RenderOptions {
    std::vector<std::pair<std::string, std::string>> sets;  // --set NAME=VALUE, in order
    std::string statePath;      // --state
    std::string saveStatePath;  // --save-state
    std::int32_t blockFrames = 512;
    bool blockGiven = false;
    std::vector<std::string> files;  // the arguments that are not options, in order

    // Whether any of the effect's settings was given.
    bool HasEffectSettings() const;
};

// What a program makes of an option that is not one of the render options.
enum class OtherOption {
    Taken,    // the program's own; go on
    Last,     // the program's own, and nothing after it counts (--help)
    Unknown,  // "unknown option NAME (see PROGRAM --help)"
};
// NAME as typed before any "=", and whether a value was attached to it with "=".
using OtherOptionHandler = std::function<OtherOption(const std::string& name, bool valueAttached)>;

// The arguments argv[first] to argv[argc - 1]. `program` names the tool in the messages. Throws
// ToolError (status 1) with a one-line reason for an option it cannot make sense of; it does not
// look at the file names.
RenderOptions ParseRenderOptions(int argc, char** argv, int first, const std::string& program,
                                 const OtherOptionHandler& other = {});

// Exactly the files `names` (such as IN and OUT), none of them empty. Throws ToolError
// "missing IN and OUT", "missing OUT", "unexpected argument X" or "an empty file name".
void RequireFiles(const RenderOptions& options, std::initializer_list<const char*> names,
                  const std::string& program);

// Throws ToolError "an empty file name" for the first empty one.
void RequireFileNames(const std::vector<std::string>& files);

// The --help lines of the render options, in the same words for both tools; `saveState` says
// what --save-state writes.
std::string RenderOptionsHelp(const char* saveState);

}  // namespace vemra::render
