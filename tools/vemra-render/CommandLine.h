// What the user asked for, parsed from the command line. Options may come before or after the
// file names; "--" ends the options.
#pragma once

#include <string>

#include "AliasSetting.h"
#include "RenderOptions.h"

namespace vemra::render {

enum class Mode {
    Render,     // IN OUT
    Demo,       // --demo OUT: the embedded signal through the effect
    DemoInput,  // --demo-input OUT: the embedded signal itself
    Stats,      // --stats FILE...: peak and RMS
    Help,
};

struct CommandLine {
    Mode mode = Mode::Render;
    RenderOptions options;  // its files are IN OUT, or OUT, or the files to measure
    alias::AliasSetting antiAliasing = alias::AliasSetting::Off;  // --anti-aliasing
    bool antiAliasingGiven = false;
};

// Throws ToolError (status 1) with a one-line reason for anything it cannot make sense of.
CommandLine ParseCommandLine(int argc, char** argv);

// The text of --help.
std::string UsageText();

}  // namespace vemra::render
