// The one option parser of the command-line tools: vemra-render, and each command of
// vemra-host (render, edit, validate). "--name value" and "--name=value" are the same option,
// options may come before or after the file names, and "--" ends the options.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace vemra::render {

// The value of the option at hand, if it takes one: attached with "=", or the next argument.
class OptionValue {
public:
    OptionValue(const std::string& name, const std::string* attached, int argc, char** argv,
                int& at)
        : name_(name), attached_(attached), argc_(argc), argv_(argv), at_(at) {}
    bool Attached() const { return attached_ != nullptr; }
    // The value; throws ToolError "NAME needs a value" when the command line ends first.
    std::string Take();

private:
    const std::string& name_;
    const std::string* attached_;
    int argc_;
    char** argv_;
    int& at_;
};

// What a program makes of one of its options.
enum class OptionAnswer {
    Taken,    // the program's own; go on
    Last,     // the program's own, and nothing after it counts (--help)
    Unknown,  // "unknown option NAME (see PROGRAM --help)"
};
using OptionHandler = std::function<OptionAnswer(const std::string& name, OptionValue& value)>;

// The arguments argv[first] to argv[argc - 1]: each option, by its name as typed before any
// "=", goes to `handle` in order; every other argument is a file name, returned in order. `program`
// names the tool in the messages. Throws ToolError (status 1) with a one-line reason.
std::vector<std::string> ParseOptions(int argc, char** argv, int first, const std::string& program,
                                      const OptionHandler& handle);

// Sets a file option that may be given once: throws ToolError "OPTION given twice" or "OPTION
// needs a file name" (for an empty one).
void SetFileOnce(std::string& field, const std::string& option, const std::string& value);

// Exactly the files `names` (such as IN and OUT), none of them empty. Throws ToolError
// "missing IN and OUT", "missing OUT", "unexpected argument X" or "an empty file name".
void RequireFiles(const std::vector<std::string>& files, std::initializer_list<const char*> names,
                  const std::string& program);

// Throws ToolError "an empty file name" for the first empty one.
void RequireFileNames(const std::vector<std::string>& files);

// One option's --help entry: its name, then the text in a column of its own, wrapped at spaces
// to lines of at most 88 characters.
std::string HelpEntry(const std::string& option, const std::string& text);

}  // namespace vemra::render
