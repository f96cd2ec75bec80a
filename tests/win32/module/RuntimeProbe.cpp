// RuntimeProbe.dll: a DLL built as the plug-in is (the module runtime compiled in, no thread
// library), whose exports use what the plug-in's own code seldom reaches: throws and catches of
// every kind (also while the loader attaches it), and function-static objects built by many
// threads at once. Each export answers 0 when everything came out as the language says, or the
// number of the first step that did not.
#include <windows.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#define PROBE_EXPORT extern "C" __declspec(dllexport)

namespace {

LONG g_slowBuilds = 0;     // how often the slow static's constructor ran
LONG g_fragileBuilds = 0;  // and the fragile one's, which throws the first time

struct Slow {
    Slow() : value(42) {
        InterlockedIncrement(&g_slowBuilds);
        Sleep(50);  // long enough for every other thread to arrive and wait
    }
    int value;
};

struct Fragile {
    Fragile() {
        if (InterlockedIncrement(&g_fragileBuilds) == 1)
            throw std::runtime_error("first build fails");
    }
    int value = 7;
};

// Counts the exceptions in flight while it is destroyed.
struct InFlight {
    int* seen;
    ~InFlight() { *seen = std::uncaught_exceptions(); }
};

}  // namespace

// [any thread] A long message through a throw; a throw inside a handler, and the outer
// exception rethrown after it; an exception_ptr rethrown twice; a destructor run by the
// unwinding; an int caught by catch (...).
PROBE_EXPORT int ProbeExceptions() {
    const std::string message(200, 'm');
    try {
        throw std::runtime_error(message);
    } catch (const std::exception& e) {
        if (message != e.what()) return 1;
    }
    try {
        try {
            throw std::logic_error("outer");
        } catch (const std::logic_error&) {
            try {
                throw 5;
            } catch (int inner) {
                if (inner != 5) return 2;
            }
            throw;
        }
    } catch (const std::logic_error& e) {
        if (std::string("outer") != e.what()) return 3;
    }
    std::exception_ptr held;
    try {
        throw std::out_of_range("held");
    } catch (...) {
        held = std::current_exception();
    }
    for (int i = 0; i < 2; ++i) {
        try {
            std::rethrow_exception(held);
        } catch (const std::out_of_range& e) {
            if (std::string("held") != e.what()) return 4;
        }
    }
    int inFlight = -1;
    try {
        InFlight guard{&inFlight};
        throw 1.5;
    } catch (...) {
        if (std::uncaught_exceptions() != 0) return 5;
    }
    if (inFlight != 1) return 6;
    return 0;
}

// [any thread] Two bad_allocs in flight at once, thrown while no memory can be had.
PROBE_EXPORT int ProbeThrowWithoutMemory() {
    try {
        try {
            throw std::bad_alloc();
        } catch (const std::bad_alloc&) {
            throw std::bad_array_new_length();
        }
    } catch (const std::bad_array_new_length&) {
        return 0;
    } catch (...) {
        return 2;
    }
    return 1;
}

// [any thread] The slow static's value, built once by whichever thread comes first.
PROBE_EXPORT int ProbeSlowStatic() {
    static Slow slow;
    return slow.value;
}

// [any thread] The fragile static's value, or -1 when its constructor threw.
PROBE_EXPORT int ProbeFragileStatic() {
    try {
        static Fragile fragile;
        return fragile.value;
    } catch (const std::runtime_error&) {
        return -1;
    }
}

namespace {
int g_answerAtAttach = -1;  // ProbeExceptions, run while the loader attached the DLL
}  // namespace

// [load] The throws, before any thread has called in: the start-up's own catch relies on them.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_answerAtAttach = ProbeExceptions();
    return TRUE;
}

// [any thread] What ProbeExceptions answered while the DLL was attached.
PROBE_EXPORT int ProbeExceptionsAtAttach() { return g_answerAtAttach; }

// [any thread] How often each static's constructor ran.
PROBE_EXPORT LONG ProbeSlowBuilds() { return g_slowBuilds; }
PROBE_EXPORT LONG ProbeFragileBuilds() { return g_fragileBuilds; }
