#include "ToolError.h"

#include <cstdio>
#include <new>

namespace vemra::render {

int RunTool(const char* program, int (*run)(int argc, char** argv), int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const ToolError& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return e.status();
    } catch (const std::bad_alloc&) {
        // The buffer is the one allocation that a user's choice makes large.
        std::fprintf(stderr, "%s: out of memory (a smaller --block needs less)\n", program);
        return kExitError;
    }
}

}  // namespace vemra::render
