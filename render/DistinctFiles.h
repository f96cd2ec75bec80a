// A render reads IN and writes OUT and the saved state: no two of them may be one file, or the
// render would replace its own input, or one output the other. Both tools refuse that before
// anything is read or written, in the same words; each says in its platform's way whether two
// names reach one file.
#pragma once

#include <functional>
#include <string>

namespace vemra::render {

using SameFileTest = std::function<bool(const std::string& a, const std::string& b)>;

// in is empty when the source is not a file (the demo signal), and "-" (standard input) is never
// an output; saveState is empty when no state is saved. Throws ToolError "OUT: the same file as
// IN", "--save-state S: the same file as OUT" or "... as IN".
void RequireDistinctFiles(const std::string& in, const std::string& out,
                          const std::string& saveState, const SameFileTest& same);

}  // namespace vemra::render
