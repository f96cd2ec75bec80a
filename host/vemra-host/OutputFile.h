// A file that appears under its name only when it is complete: it is written under a temporary
// name beside the target ("<target>.part-XXXXXX") and moved over the target by Commit. Until
// then the target is untouched, and the temporary is removed on every way out that does not
// commit.
#pragma once

#include <string>

class OutputFile {
public:
    // Creates the temporary, empty. Throws ToolError "cannot write TARGET: reason".
    explicit OutputFile(std::string target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& target() const { return target_; }
    const std::string& temporary() const { return temporary_; }

    // Writes the whole file's bytes into the temporary. Throws ToolError.
    void WriteAll(const void* bytes, size_t size);
    // Moves the temporary over the target. Throws ToolError; the temporary is gone then.
    void Commit();
    // Removes the temporary and throws ToolError "cannot write TARGET: reason".
    [[noreturn]] void Fail(const std::string& reason);

private:
    void Discard();

    std::string target_;
    std::string temporary_;
};
