#include "DistinctFiles.h"

#include "ToolError.h"

namespace vemra::render {

void RequireDistinctFiles(const std::string& in, const std::string& out,
                          const std::string& saveState, const SameFileTest& same) {
    const bool inIsFile = !in.empty() && in != "-";
    if (inIsFile && same(in, out)) throw ToolError(out + ": the same file as IN");
    if (saveState.empty()) return;
    if (same(saveState, out)) throw ToolError("--save-state " + saveState + ": the same file as OUT");
    if (inIsFile && same(saveState, in))
        throw ToolError("--save-state " + saveState + ": the same file as IN");
}

}  // namespace vemra::render
