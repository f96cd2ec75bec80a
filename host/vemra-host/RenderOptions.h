// The options of `vemra-host render`, the same as the native vemra-render's for rendering a
// file: --set NAME=VALUE (in order), --state FILE, --save-state FILE, --block FRAMES, before or
// after IN and OUT; "--" ends the options.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct RenderOptions {
    std::vector<std::pair<std::string, std::string>> sets;
    std::string statePath;
    std::string saveStatePath;
    std::int32_t blockFrames = 512;
    std::string in;
    std::string out;
};

// The arguments after "render". Throws ToolError (status 1) with a one-line reason, in the
// native tool's words.
RenderOptions ParseRenderOptions(int argc, char** argv, int first);
