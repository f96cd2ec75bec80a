// vemra-host validate: what every check shares. The plug-in under test (Target), one check's
// result and figures (CheckResult), and what a check is given to run (CheckContext), the
// plug-in's reference among it (Reference.h).
//
// Each check runs in a process of its own, a child of the validator, so that a crash or a
// deadlock inside the plug-in is one failed check and not the end of the run, and so that
// what the process shows (its heap, handles and memory) belongs to that check alone.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ComRef.h"
#include "DistortionParams.h"
#include "FloatHeader.h"
#include "HostFramework.h"
#include "PluginModule.h"
#include "Reference.h"

namespace vemra::validate {

// The plug-in loaded into this process, and the classes it registered with the framework.
class Target {
public:
    // Loads the module; throws std::runtime_error when it does not load or registers no effect class.
    explicit Target(const std::string& path);
    ~Target();
    // The lifecycle check frees the module and loads it again; nothing else may be alive.
    void Free();
    void Load();
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    const std::string& path() const { return module_.Path(); }
    HMODULE module() const { return module_.Module(); }
    bool hasPage() const { return hasPage_; }
    const GUID& effectClass() const { return effectClass_; }
    const GUID& pageClass() const { return pageClass_; }

    // A new object of the class through DllGetClassObject and IClassFactory, asked for `iid`;
    // null when any step refuses.
    void* Create(REFCLSID classId, REFIID iid) const;
    ComRef<IInPlaceEffect> NewEffect() const;
    ComRef<IEffectPage> NewPage() const;

private:
    PluginModule module_;
    bool hasPage_ = false;
    GUID effectClass_{};
    GUID pageClass_{};
};

// The classes a module registers while it loads, as the framework lists them.
struct ListedClasses {
    int effects = 0;
    int pages = 0;
    GUID effectClass{};
    GUID pageClass{};
};
ListedClasses ListClassesOf(HMODULE module);

// The identities an effect answers (IUnknown first), those a page answers, and some that
// neither may answer.
const std::vector<GUID>& EffectInterfaces();
const std::vector<GUID>& PageInterfaces();
const std::vector<GUID>& RefusedInterfaces();

// The full path of the plug-in vemra-host uses by default: VemraKalidor.dll beside it.
std::string DefaultPluginPath();

// What one check found: its figures, and its failures (the first few kept word for word).
class CheckResult {
public:
    void Fail(const std::string& what);
    void Figure(const std::string& figure);
    void Skip(const std::string& why) { skipped_ = why; }
    bool failed() const { return failures_ > 0; }
    bool skipped() const { return !skipped_.empty(); }
    // "pass FIGURES", "fail REASONS; FIGURES" or "skip WHY".
    std::string Line() const;

private:
    long failures_ = 0;
    std::vector<std::string> kept_;
    std::vector<std::string> figures_;
    std::string skipped_;
};

struct CheckContext {
    Target& target;
    const Reference* reference;  // null for a foreign plug-in
    int level;                   // 1 to 5: how many rounds each check runs
    std::uint32_t seed;  // this check's own, so that one check alone replays as in the battery
    double seconds;      // how long each timed check runs
    bool display;        // windows can be shown (for the editor checks)
    CheckResult& result;

    // 1, 4, 16, 64, 256: the rounds of a check grow four times a level.
    long Scale() const { return 1L << (2 * (level - 1)); }
};

using CheckFn = void (*)(CheckContext&);

struct CheckEntry {
    const char* name;
    const char* what;  // one line for --help and the README
    CheckFn run;
};

// Every check, in the order the battery runs them.
const std::vector<CheckEntry>& Checks();

// The checks' own entry points (one file each); VemraKalidor's own check is in vemrakalidor/.
void LifecycleCheck(CheckContext&);
void StateCheck(CheckContext&);
void FormatsCheck(CheckContext&);
void MemoryCheck(CheckContext&);
void FireCheck(CheckContext&);
void FireStatesCheck(CheckContext&);
void FireFieldsCheck(CheckContext&);
void EditorCheck(CheckContext&);
void NullsCheck(CheckContext&);
void FloatEnvCheck(CheckContext&);

// "what is happening now", for the crash report: set before every call into the plug-in that
// may fail, so that a crash names the call (a static text or one the caller keeps alive).
void Doing(const char* what);
const char* DoingNow();

// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// 32-bit patterns of floats, for exact comparisons and for messages.
inline std::uint32_t BitsOf(float value) {
    std::uint32_t bits;
    __builtin_memcpy(&bits, &value, 4);
    return bits;
}
inline float FloatOf(std::uint32_t bits) {
    float value;
    __builtin_memcpy(&value, &bits, 4);
    return value;
}
constexpr std::uint32_t kQuietBit = 0x00400000u;  // of a NaN
inline bool IsSignallingNan(std::uint32_t bits) {
    return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0 &&
           (bits & kQuietBit) == 0;
}

}  // namespace vemra::validate
