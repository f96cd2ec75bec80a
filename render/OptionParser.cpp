/*
 * Walks the command line once, sorting arguments into file names and options. Each option goes to
 * the handler with an OptionValue that shares the loop's index, so taking a detached value also
 * moves the loop past it. The handler's answer then decides whether parsing goes on, stops or
 * fails. The file names come back unchecked; RequireFiles judges them afterwards.
 */
#include "OptionParser.h"

#include <algorithm>

#include "ToolError.h"

namespace vemra::render {

std::string OptionValue::Take() {
    // An attached value counts even when empty: "--state=" gives "" and leaves the next argument
    // alone.
    if (attached_) return *attached_;
    if (at_ + 1 >= argc_) throw ToolError(name_ + " needs a value");
    // The next argument is taken whatever it looks like, a leading dash included. A second call
    // would consume one more, so a handler takes a value once.
    return argv_[++at_];
}

std::vector<std::string> ParseOptions(int argc, char** argv, int first, const std::string& program,
                                      const OptionHandler& handle) {
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" and an empty argument count as file names too.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name=value" or "--name value".
        std::string name = arg;
        std::string attached;
        bool hasAttached = false;
        const std::size_t eq = arg.find('=');
        // Only the first "=" splits, so "--set=OutGain=0.5" gives the name "--set" and the value
        // "OutGain=0.5". A single-dash option is never split.
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            attached = arg.substr(eq + 1);
            hasAttached = true;
        }
        // The value refers to this iteration's locals, so a handler must not keep it after
        // returning.
        OptionValue value(name, hasAttached ? &attached : nullptr, argc, argv, i);
        switch (handle(name, value)) {
        case OptionAnswer::Taken:
            break;
        case OptionAnswer::Last:
            return files;
        case OptionAnswer::Unknown:
            throw ToolError("unknown option " + name + " (see " + program + " --help)");
        }
    }
    return files;
}

void SetFileOnce(std::string& field, const std::string& option, const std::string& value) {
    // An empty field stands for "not given yet", which works because an empty value is refused
    // below.
    if (!field.empty()) throw ToolError(option + " given twice");
    if (value.empty()) throw ToolError(option + " needs a file name");
    field = value;
}

void RequireFiles(const std::vector<std::string>& files, std::initializer_list<const char*> names,
                  const std::string& program) {
    if (files.size() < names.size()) {
        std::string missing;
        // Files fill the names from the left: one file for IN and OUT leaves OUT missing.
        for (auto name = names.begin() + files.size(); name != names.end(); ++name)
            missing += (missing.empty() ? "" : " and ") + std::string(*name);
        throw ToolError("missing " + missing + " (see " + program + " --help)");
    }
    if (files.size() > names.size())
        throw ToolError("unexpected argument " + files[names.size()] + " (see " + program +
                        " --help)");
    RequireFileNames(files);
}

void RequireFileNames(const std::vector<std::string>& files) {
    for (const std::string& file : files)
        if (file.empty()) throw ToolError("an empty file name");
}

std::string HelpEntry(const std::string& option, const std::string& text) {
    constexpr std::size_t kTextColumn = 23, kWidth = 88;
    std::string out;
    std::string line = "  " + option;
    // An option of up to 20 characters is padded to the text column; a longer one keeps a single
    // space and pushes its text right.
    line.resize(std::max(line.size() + 1, kTextColumn), ' ');
    bool lineHasText = false;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        // The 1 counts the joining space. A line without text takes its word however long, so an
        // overlong word overflows instead of leaving a blank line.
        if (lineHasText && line.size() + 1 + word.size() > kWidth) {
            out += line + "\n";
            line.assign(kTextColumn, ' ');
            lineHasText = false;
        }
        if (lineHasText) line += ' ';
        line += word;
        lineHasText = true;
    }
    return out + line + "\n";
}

}  // namespace vemra::render
