// What the user asked for, parsed from the command line. Options may come before or after the
// file names; "--" ends the options.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
    std::vector<std::pair<std::string, std::string>> sets;  // --set NAME=VALUE, in order
    std::string statePath;      // --state
    std::string saveStatePath;  // --save-state
    std::int32_t blockFrames = 512;
    std::vector<std::string> files;  // IN OUT, or OUT, or the files to measure
};

// Throws ToolError (status 1) with a one-line reason for anything it cannot make sense of.
CommandLine ParseCommandLine(int argc, char** argv);

// The text of --help.
const char* UsageText();

}  // namespace vemra::render
