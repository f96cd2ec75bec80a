// The options of a render, in the same words for vemra-render and vemra-host render:
// --set NAME=VALUE (in order), --state FILE, --save-state FILE, --block FRAMES, read by the
// tools' one option parser (OptionParser.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "OptionParser.h"

namespace vemra::render {

struct RenderOptions {
    std::vector<std::pair<std::string, std::string>> sets;  // --set NAME=VALUE, in order
    std::string statePath;                                  // --state
    std::string saveStatePath;                              // --save-state
    std::int32_t blockFrames = 512;
    bool blockGiven = false;
    std::vector<std::string> files;  // the arguments that are not options, in order

    // Whether any of the effect's settings was given.
    bool HasEffectSettings() const;
};

// The arguments argv[first] to argv[argc - 1]; the options that are not render options go to
// `other` (none: every one is unknown). Throws ToolError (status 1) with a one-line reason for
// an option it cannot make sense of; it does not look at the file names.
RenderOptions ParseRenderOptions(int argc, char** argv, int first, const std::string& program,
                                 const OptionHandler& other = {});

// The --help lines of the render options, in the same words for both tools; `saveState` says
// what --save-state writes.
std::string RenderOptionsHelp(const char* saveState);

}  // namespace vemra::render
