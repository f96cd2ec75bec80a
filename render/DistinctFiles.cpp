/*
 * Tests the render's files pairwise with the caller's `same` and throws at the first pair that is
 * one file.
 */
#include "DistinctFiles.h"

#include "ToolError.h"

namespace vemra::render {

namespace {

// "IN a.wav", "OUT - (standard output)", "--save-state s.bin".
std::string Described(const char* role, const RenderFile& file) {
    if (!file.IsStream()) return std::string(role) + " " + file.name;
    return std::string(role) + (file.read ? " - (standard input)" : " - (standard output)");
}

}  // namespace

void RequireDistinctFiles(const std::string& in, const std::string& out,
                          const std::string& saveState, const SameFileTest& same) {
    // The flags tell the two streams apart: with IN and OUT both "-", `same` gets standard input
    // and standard output, and equal names alone refuse nothing.
    const RenderFile inFile{in, true}, outFile{out, false}, stateFile{saveState, false};
    const auto refuse = [&](const char* role, const RenderFile& file, const char* otherRole,
                            const RenderFile& other) {
        if (same(file, other))
            throw ToolError(Described(role, file) + ": the same file as " +
                            Described(otherRole, other));
    };
    if (!in.empty()) refuse("OUT", outFile, "IN", inFile);
    if (saveState.empty()) return;
    // OUT against IN came first, so three names for one file are reported as that pair.
    refuse("--save-state", stateFile, "OUT", outFile);
    if (!in.empty()) refuse("--save-state", stateFile, "IN", inFile);
}

}  // namespace vemra::render
