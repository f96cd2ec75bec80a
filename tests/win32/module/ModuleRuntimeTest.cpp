// The share of the C++ runtime that each DLL compiles in (framework/: the static-local guard,
// the exceptions' memory and per-thread record, the unwinder's locks), through RuntimeProbe.dll,
// which is built as the plug-in is: throws and catches of every kind on many threads at once,
// statics built once while other threads wait, throws with no memory to be had, and loads and
// frees that keep nothing while a thread that outlives them throws through the DLL.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "FailingAllocators.h"
#include "ProcessFigures.h"
#include "Win32TestSupport.h"

namespace {

using ProbeFn = int (*)();
using CountFn = LONG (*)();

class RuntimeProbe {
public:
    RuntimeProbe() : module_(LoadLibraryW(BesideThisProgram(L"RuntimeProbe.dll").c_str())) {}
    ~RuntimeProbe() {
        if (module_) FreeLibrary(module_);
    }
    RuntimeProbe(const RuntimeProbe&) = delete;
    RuntimeProbe& operator=(const RuntimeProbe&) = delete;

    HMODULE Module() const { return module_; }
    template <class Fn>
    Fn Export(const char* name) const {
        auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
        EXPECT_NE(nullptr, fn) << "RuntimeProbe.dll exports no " << name;
        return fn;
    }

private:
    HMODULE module_;
};

constexpr int kThreads = 8;

TEST(ModuleRuntime, ThrowsAndCatchesOnManyThreadsAtOnce) {
    RuntimeProbe probe;
    ASSERT_TRUE(probe.Module()) << "RuntimeProbe.dll did not load, error " << GetLastError();
    const ProbeFn exceptions = probe.Export<ProbeFn>("ProbeExceptions");
    ASSERT_TRUE(exceptions);
    EXPECT_EQ(0, probe.Export<ProbeFn>("ProbeExceptionsAtAttach")())
        << "while the loader attached the DLL";
    ASSERT_EQ(0, exceptions()) << "the step that went wrong";
    std::atomic<int> wrong{0}, firstWrongStep{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (const int step = exceptions()) {
                    ++wrong;
                    firstWrongStep = step;
                }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0, wrong.load()) << "calls that went wrong, one at step " << firstWrongStep.load();
}

TEST(ModuleRuntime, AStaticIsBuiltOnceWhileOtherThreadsWait) {
    RuntimeProbe probe;
    ASSERT_TRUE(probe.Module());
    const ProbeFn slow = probe.Export<ProbeFn>("ProbeSlowStatic");
    const ProbeFn fragile = probe.Export<ProbeFn>("ProbeFragileStatic");
    ASSERT_TRUE(slow && fragile);
    HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            WaitForSingleObject(start, INFINITE);
            if (slow() == 42) ++right;
        });
    SetEvent(start);
    for (std::thread& thread : threads) thread.join();
    CloseHandle(start);
    EXPECT_EQ(kThreads, right.load()) << "threads that saw the built value";
    EXPECT_EQ(1, probe.Export<CountFn>("ProbeSlowBuilds")()) << "constructions of the slow static";

    // A constructor that throws leaves the static to be built again by the next caller.
    EXPECT_EQ(-1, fragile());
    EXPECT_EQ(7, fragile());
    EXPECT_EQ(7, fragile());
    EXPECT_EQ(2, probe.Export<CountFn>("ProbeFragileBuilds")())
        << "constructions of the fragile static";
}

TEST(ModuleRuntime, ThrowsWhenNoMemoryCanBeHad) {
    RuntimeProbe probe;
    ASSERT_TRUE(probe.Module());
    const ProbeFn throwWithoutMemory = probe.Export<ProbeFn>("ProbeThrowWithoutMemory");
    ASSERT_TRUE(throwWithoutMemory);
    FailingAllocators failing({probe.Module()});
    failing.FailAll();
    EXPECT_EQ(0, throwWithoutMemory());
    EXPECT_GE(failing.Calls(), 2) << "the throws asked the heap first (" << failing.Patched()
                                  << ")";
}

// A thread of the host's that lives through every load runs the probe's throws too, so that its
// per-thread record is made at each load and must go with each free.
TEST(ModuleRuntime, LoadsAndFreesKeepNothingWhileAnotherThreadThrowsThroughIt) {
    HANDLE go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<ProbeFn> work{nullptr};
    std::atomic<int> workerAnswer{0};
    std::thread worker([&] {
        for (;;) {
            WaitForSingleObject(go, INFINITE);
            const ProbeFn fn = work.load();
            if (!fn) return;
            workerAnswer = fn();
            SetEvent(done);
        }
    });
    auto cycle = [&] {
        RuntimeProbe probe;
        ASSERT_TRUE(probe.Module());
        const ProbeFn exceptions = probe.Export<ProbeFn>("ProbeExceptions");
        ASSERT_TRUE(exceptions);
        work = exceptions;
        SetEvent(go);
        EXPECT_EQ(0, exceptions()) << "on the loading thread";
        WaitForSingleObject(done, INFINITE);
        EXPECT_EQ(0, workerAnswer.load()) << "on the other thread";
    };

    cycle();  // the first load fills what the system keeps for good
    const ProcessFigures before = MeasureProcess();
    for (int i = 0; i < 300 && !HasFailure(); ++i) cycle();
    const ProcessFigures after = MeasureProcess();

    work = nullptr;
    SetEvent(go);
    worker.join();
    CloseHandle(go);
    CloseHandle(done);
    EXPECT_EQ(before.tlsSlot, after.tlsSlot) << "the first free TLS slot";
    EXPECT_EQ(before.handles, after.handles) << "handles held";
    EXPECT_EQ(before.heapBytes, after.heapBytes) << "heap bytes held";
}

}  // namespace
