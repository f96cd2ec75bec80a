// A render reads IN and writes OUT and the saved state: no two of them may be one file, or the
// render would replace its own input, or one output the other. That holds for a standard
// stream too: "-" is standard input as IN and standard output as OUT or --save-state, and the
// shell may have opened it onto another of the files (`vemra-render in.wav - 1<>in.wav`). Both
// tools refuse that before anything is read or written, in the same words; each says in its
// platform's way whether two of them reach one file.
#pragma once

#include <functional>
#include <string>

namespace vemra::render {

// One of a render's files as the user named it, and whether the render reads it or writes it:
// "-" is standard input where it is read, standard output where it is written.
struct RenderFile {
    std::string name;
    bool read;
    bool IsStream() const { return name == "-"; }
};

using SameFileTest = std::function<bool(const RenderFile& a, const RenderFile& b)>;

// in is empty when the source is not a file (the demo signal); saveState is empty when no state
// is saved. Throws ToolError naming both, such as "OUT b.wav: the same file as IN a.wav",
// "OUT - (standard output): the same file as IN a.wav" or "--save-state s.bin: the same file
// as IN - (standard input)".
void RequireDistinctFiles(const std::string& in, const std::string& out,
                          const std::string& saveState, const SameFileTest& same);

}  // namespace vemra::render
