#include "ToolError.h"

#include <cstdio>
#include <new>

namespace vemra::render {

namespace {

const char* g_program = "";  // set once by RunTool, before anything can warn

}  // namespace

void Warn(const std::string& what) {
    std::fprintf(stderr, "%s: warning: %s\n", g_program, what.c_str());
}

int RunTool(const char* program, int (*run)(int argc, char** argv), int argc, char** argv) {
    g_program = program;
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
