// `vemra-host validate`: runs the battery of checks against a plug-in of this framework, the
// generic checks with VemraKalidor's own reference where the plug-in is VemraKalidor. The
// validator starts one process of its own per check (`validate --child NAME ...`), reads the
// one result line that the child prints, and reports it; a child that crashes has said where,
// and one that stops answering is ended and reported as hung.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Commands.h"
#include "CrashReport.h"
#include "OptionParser.h"
#include "ToolError.h"
#include "Validation.h"
#include "VemraKalidorReference.h"

using vemra::render::ToolError;

namespace vemra::validate {

namespace {

// What the command line asked for. The parent fills it once and passes plug-in, level, seed and
// seconds on to each child, which parses them again.
struct Options {
    std::string plugin;
    int level = 1;
    std::uint32_t seed = 0;
    bool seedGiven = false;
    double seconds = -1;  // the level's own when not given
    std::vector<std::string> checks;
    std::string child;  // internal: run this one check here
};

// Indexed by level - 1; ParseOptions admits only levels 1 to 5.
constexpr double kLevelSeconds[5] = {1, 3, 10, 30, 120};

long long ParseInteger(const char* text, long long low, long long high, const char* option) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number. The test below also refuses empty text and trailing
    // characters, as in "12x".
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno || end == text || *end || value < low || value > high)
        throw ToolError(Format("%s takes a whole number from %lld to %lld, not \"%s\"", option, low,
                               high, text));
    return value;
}

// Null when the name is unknown. The entry lives in the static table of Checks, so the pointer
// stays valid.
const CheckEntry* FindCheck(const std::string& name) {
    for (const CheckEntry& entry : Checks())
        if (name == entry.name) return &entry;
    return nullptr;
}

Options ParseOptions(int argc, char** argv, int first) {
    Options options;
    const auto take = [&](const std::string& name, vemra::render::OptionValue& value) {
        if (name == "--plugin") {
            options.plugin = value.Take();
        } else if (name == "--level") {
            options.level = static_cast<int>(ParseInteger(value.Take().c_str(), 1, 5, "--level"));
        } else if (name == "--seed") {
            options.seed = static_cast<std::uint32_t>(
                ParseInteger(value.Take().c_str(), 0, 4294967295LL, "--seed"));
            options.seedGiven = true;
        } else if (name == "--seconds") {
            const std::string text = value.Take();
            char* end = nullptr;
            const double seconds = std::strtod(text.c_str(), &end);
            // Written as !(seconds > 0) so that a NaN, which strtod accepts as "nan", is refused
            // as well; an infinity fails the upper limit.
            if (end == text.c_str() || *end || !(seconds > 0) || seconds > 86400)
                throw ToolError("--seconds takes a number of seconds above 0, up to a day, not \"" +
                                text + "\"");
            options.seconds = seconds;
        } else if (name == "--check") {
            const std::string check = value.Take();
            if (!FindCheck(check))
                throw ToolError("unknown check " + check + " (see vemra-host --help)");
            options.checks.push_back(check);
        } else if (name == "--child") {
            // Not looked up here, because "describe" is a valid child name without being in the
            // table; RunChild refuses unknown ones.
            options.child = value.Take();
        } else {
            return vemra::render::OptionAnswer::Unknown;
        }
        return vemra::render::OptionAnswer::Taken;
    };
    vemra::render::RequireFiles(vemra::render::ParseOptions(argc, argv, first, "vemra-host", take),
                                {}, "vemra-host");
    // Waits until all options are read, since --level may come after --seconds or be absent.
    if (options.seconds < 0) options.seconds = kLevelSeconds[options.level - 1];
    if (options.plugin.empty()) options.plugin = DefaultPluginPath();
    char full[MAX_PATH];
    // The call returns 0 on failure and the size it needs when the buffer is too small; in both
    // cases the path stays as it was given.
    const DWORD length = GetFullPathNameA(options.plugin.c_str(), MAX_PATH, full, nullptr);
    if (length > 0 && length < MAX_PATH) options.plugin = full;
    // Chosen once in the parent and printed by RunBattery, so a run with a seed of its own can be
    // repeated with --seed.
    if (!options.seedGiven) options.seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
    return options;
}

// Each check draws from its own seed, so that running it alone replays it as in the battery.
std::uint32_t CheckSeed(std::uint32_t seed, const std::string& name) {
    // FNV-1a over the name, wrapping at 32 bits. Renaming a check therefore changes the values it
    // draws for a given seed.
    std::uint32_t hash = 2166136261u;
    for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return seed ^ hash;
}

// Windows can be shown: always on Windows; under Wine only with an X display.
bool HaveDisplay() {
    const bool wine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
    if (!wine) return true;
    char display[256];
    // An unset or empty variable gives 0. A value too long for the buffer gives the size needed,
    // which still counts as a display.
    return GetEnvironmentVariableA("DISPLAY", display, sizeof display) > 0;
}

// ---- The child: one check in this process --------------------------------------------------

int RunChild(const Options& options) {
    // Comes before the Target, because loading the plug-in already runs code of its own.
    ReportCrashes();
    std::string line;
    try {
        // Lives inside the try block, so the plug-in is freed before the result line is written. A
        // crash while unloading thus leaves no result, and the parent reports a failure instead of
        // a pass.
        Target target(options.plugin);
        const Reference* reference = VemraKalidorReferenceFor(target);
        if (options.child == "describe") {
            line = Format("pass %s, %s%s", options.plugin.c_str(),
                          reference ? reference->Name() : "a foreign plug-in",
                          target.hasPage() ? ", with an editor page" : ", without an editor page");
        } else {
            const CheckEntry* entry = FindCheck(options.child);
            if (!entry) throw ToolError("unknown check " + options.child);
            CheckResult result;
            CheckContext context{target,          reference,
                                 options.level,   CheckSeed(options.seed, options.child),
                                 options.seconds, HaveDisplay(),
                                 result};
            entry->run(context);
            line = result.Line();
        }
        // Set last because the Target's destructor runs right after it.
        Doing("FreeLibrary of the plug-in at the end of the check");
    } catch (const std::exception& error) {
        line = std::string("fail ") + error.what();
    }
    WriteLine("@result " + line);
    // 0 even for a failed check: the verdict travels in the result line, and the parent looks at
    // the exit code only when that line is absent.
    return 0;
}

// ---- The parent: one child per check -------------------------------------------------------

struct ChildAnswer {
    std::string status;  // pass, fail or skip
    std::string text;
};

std::string Quoted(const std::string& arg) { return "\"" + arg + "\""; }

// Starts this same program with --child and turns its last result line into a status and a text. A
// child that hangs, dies or cannot start becomes a "fail" answer; only a pipe that cannot be made
// throws.
ChildAnswer RunInChild(const Options& options, const std::string& check) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    // The check's name goes in unquoted, so names in the table must hold no spaces. The seed is
    // the battery's own; the child mixes in the name through CheckSeed.
    std::string command = Quoted(self) + " validate --child " + check + " --plugin " +
                          Quoted(options.plugin) +
                          Format(" --level %d --seed %lu --seconds %g", options.level,
                                 static_cast<unsigned long>(options.seed), options.seconds);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        throw ToolError("cannot make a pipe for a check");
    // Both ends were created inheritable, but the child needs only the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // CreateProcessA takes a pointer to non-const characters, hence a terminated copy.
    std::vector<char> commandLine(command.begin(), command.end());
    commandLine.push_back('\0');
    const BOOL started = CreateProcessA(self, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    // The parent must drop its own copy of the write end. While it stays open, ReadFile sees no
    // end of the output and the join below would wait forever.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return {"fail", "cannot start the check's process"};
    }
    std::string output;
    // Reads while the child runs: a pipe holds little, and a child blocked on a full one would
    // look hung. Until the join, output belongs to this thread.
    std::thread reader([&] {
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0)
            output.append(chunk, got);
    });
    // Generous: a check that is this late is stuck, not slow.
    const DWORD limit = static_cast<DWORD>((120.0 * options.level + 4 * options.seconds) * 1000);
    // At level 1 with 1 second the limit is (120 + 4) * 1000 = 124000 ms; at level 5 with 120
    // seconds it is 1080 s.
    bool hung = WaitForSingleObject(process.hProcess, limit) == WAIT_TIMEOUT;
    if (hung) TerminateProcess(process.hProcess, 4);
    // TerminateProcess only requests the end, so this wait makes sure that the exit code read next
    // is final.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    reader.join();
    CloseHandle(readEnd);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    // Judged before the output: a child that printed its result and then got stuck while exiting
    // still fails.
    if (hung)
        return {"fail", Format("no answer within %lu s: stuck (a deadlock?)",
                               static_cast<unsigned long>(limit / 1000))};
    // The last marker counts, so earlier output that happens to contain the same text does no
    // harm. The 8 below is the marker's length.
    const size_t at = output.rfind("@result ");
    if (at == std::string::npos)
        return {"fail", "its process " + ProcessEnding(exitCode) + ", with no result"};
    std::string line = output.substr(at + 8);
    line = line.substr(0, line.find_first_of("\r\n"));
    const size_t space = line.find(' ');
    // "pass state size 40" becomes status "pass" and text "state size 40"; a line without a space
    // is all status.
    return {line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1)};
}

// Runs the checks one after another, in the order given or else in table order; a check named
// twice runs twice.
int RunBattery(const Options& options) {
    std::vector<std::string> checks = options.checks;
    if (checks.empty())
        for (const CheckEntry& entry : Checks()) checks.push_back(entry.name);

    // Proves first that the plug-in loads at all, so that a bad path gives one failure rather than
    // one per check.
    const ChildAnswer described = RunInChild(options, "describe");
    if (described.status != "pass") {
        std::printf("FAIL load         %s\n0 passed, 1 failed\n", described.text.c_str());
        return 1;
    }
    std::printf("validating %s; level %d, seed %lu, %g s per timed check\n", described.text.c_str(),
                options.level, static_cast<unsigned long>(options.seed), options.seconds);
    std::fflush(stdout);
    int passed = 0, failed = 0, skipped = 0;
    for (const std::string& check : checks) {
        const ChildAnswer answer = RunInChild(options, check);
        // A status other than "pass" or "skip" counts as a failure, so a garbled result line
        // cannot go through as a pass.
        const char* tag = answer.status == "pass"   ? "pass"
                          : answer.status == "skip" ? "skip"
                                                    : "FAIL";
        if (answer.status == "pass")
            ++passed;
        else if (answer.status == "skip")
            ++skipped;
        else
            ++failed;
        std::printf("%s %-13s %s\n", tag, check.c_str(), answer.text.c_str());
        // Flushed so that each result appears before the next check, which may take minutes, even
        // when the output goes to a file.
        std::fflush(stdout);
    }
    if (skipped)
        std::printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
    else
        std::printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}

}  // namespace

// The order here is the battery's order. A name serves as the --check value, the child's argument
// and part of the seed; "describe" is taken by RunChild.
const std::vector<CheckEntry>& Checks() {
    static const std::vector<CheckEntry> checks = {
        {"lifecycle",
         "load, use and free the module, counting TLS slots, handles and heap at each cycle; "
         "create and release effects and pages in random interface orders; counts, heap, handles, "
         "memory",
         LifecycleCheck},
        {"state",
         "random records load and save back bit for bit at GetStateSize; other sizes refused, "
         "nothing written outside, before or after",
         StateCheck},
        {"formats",
         "CheckFormat on valid and invalid headers; SetFormat and Process with guard pages around "
         "header and buffer",
         FormatsCheck},
        {"memory",
         "Process call after call on one effect: heap, committed memory and handles do not grow "
         "per call",
         MemoryCheck},
        {"fire",
         "one thread processes while others write parameters, states and formats, wait and query: "
         "no crash, output finite and bounded",
         FireCheck},
        {"fire-states",
         "states saved while LoadState writers run each equal one record loaded whole",
         FireStatesCheck},
        {"fire-fields",
         "with put_ writers as well, each saved or read field equals one value written to it (a "
         "signalling NaN not quieted)",
         FireFieldsCheck},
        {"fire-one-set",
         "VemraKalidor: every buffer processed while changes arrive equals the portable core with "
         "one parameter set",
         FireOneSetCheck},
        {"editor",
         "editor pages created, bound, shown, moved by key presses, applied, reverted, destroyed "
         "during playback",
         EditorCheck},
        {"nulls", "null pointers and zero or negative counts in every slot that takes them",
         NullsCheck},
        {"float-env",
         "under every host floating-point state the state given back; VemraKalidor: the same bits, "
         "no exception, every bit back",
         FloatEnvCheck},
    };
    return checks;
}

}  // namespace vemra::validate

int ValidateCommand(int argc, char** argv, int first) {
    using namespace vemra::validate;
    const Options options = ParseOptions(argc, argv, first);
    // Parent and child enter through this same command; only --child tells them apart, which keeps
    // a child from starting a battery of its own.
    if (!options.child.empty()) return RunChild(options);
    return RunBattery(options);
}
