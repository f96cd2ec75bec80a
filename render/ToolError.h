// How the render tools fail: one line for the user and the exit status that goes with it.
// vemra-render and vemra-host render say the same words and exit with the same statuses.
#pragma once

#include <stdexcept>
#include <string>

namespace vemra::render {

// Exit statuses, as the usage texts document them.
constexpr int kExitError = 1;    // bad arguments, unreadable input, a failed write
constexpr int kExitRefused = 2;  // the effect refuses the input's stream format
constexpr int kExitInterrupted = 130;

// Thrown wherever a tool gives up; RunTool prints "<program>: <what>" and exits with status.
class ToolError : public std::runtime_error {
public:
    explicit ToolError(const std::string& what, int status = kExitError)
        : std::runtime_error(what), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// [main thread] "<program>: warning: <what>" on standard error, one line: the tool goes on.
void Warn(const std::string& what);

// [main thread] A tool's main: runs `run` and turns a ToolError, or memory running out, into
// its one line on standard error and its exit status.
int RunTool(const char* program, int (*run)(int argc, char** argv), int argc, char** argv);

}  // namespace vemra::render
