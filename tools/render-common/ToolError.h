// How vemra-render fails: one line for the user and the exit status that goes with it.
#pragma once

#include <stdexcept>
#include <string>

namespace vemra::render {

// Exit statuses, as the usage text documents them.
constexpr int kExitError = 1;        // bad arguments, unreadable input, a failed write
constexpr int kExitRefused = 2;      // the effect refuses the input's stream format
constexpr int kExitInterrupted = 130;

// Thrown wherever the tool gives up; main prints "vemra-render: <what>" and exits with status.
class ToolError : public std::runtime_error {
public:
    explicit ToolError(const std::string& what, int status = kExitError)
        : std::runtime_error(what), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

}  // namespace vemra::render
