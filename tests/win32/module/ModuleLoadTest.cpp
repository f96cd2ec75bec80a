// Loading the DLL: InitInstance registers the effect factory, then the page factory, and a
// negative result from either refuses the load. These cases load and unload the DLL themselves,
// so they run first, while nothing else holds it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ModuleState.h"
#include "ModuleTestSupport.h"

namespace {

struct LoadCase {
    const char* what;
    LONG effectResult;  // forced result of AddFactory(IInPlaceFactory*)
    LONG pageResult;    // forced result of AddFactory(IPropPageFactory*)
    bool loads;
    LONG pageCalls;  // how often AddFactory(IPropPageFactory*) was called
    LONG kept;       // factories the framework keeps afterwards
};

const LoadCase kLoadCases[] = {
    {"both 0", 0, 0, true, 1, 2},           {"both 1", 1, 1, true, 1, 2},
    {"effect 1, page 0", 1, 0, true, 1, 2}, {"effect refused", E_FAIL, S_OK, false, 0, 0},
    {"effect -1", -1, S_OK, false, 0, 0},   {"page refused", S_OK, E_OUTOFMEMORY, false, 1, 0},
    {"page -1", 1, -1, false, 1, 0},
};

class ModuleLoad : public ::testing::TestWithParam<LoadCase> {
protected:
    void SetUp() override {
        ASSERT_EQ(GetModuleHandleW(L"VemraKalidor.dll"), nullptr)
            << "these cases need the DLL unloaded; another test still holds it";
        VemraFrameworkReset();
    }
    void TearDown() override { VemraFrameworkReset(); }
};

TEST_P(ModuleLoad, AddFactoryResultsDecideTheLoad) {
    const LoadCase& c = GetParam();
    VemraFrameworkForceNextResult(VEMRA_OP_ADD_EFFECT_FACTORY, c.effectResult);
    VemraFrameworkForceNextResult(VEMRA_OP_ADD_PAGE_FACTORY, c.pageResult);
    {
        PluginLoader plugin;
        EXPECT_EQ(plugin.Loaded(), c.loads) << plugin.Describe();
        EXPECT_EQ(VemraFrameworkCallCount(VEMRA_OP_ADD_EFFECT_FACTORY), 1);
        EXPECT_EQ(VemraFrameworkCallCount(VEMRA_OP_ADD_PAGE_FACTORY), c.pageCalls);
        // A refused load leaves no factory that points into the unloaded module.
        EXPECT_EQ(VemraFrameworkFactoryCount(), c.kept);
        if (c.loads) {
            ComRef<IUnknown> effect = plugin.Create<IUnknown>(kClsidDistortionEffect, IID_IUnknown);
            EXPECT_TRUE(effect) << "the effect of a module that loaded";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Results, ModuleLoad, ::testing::ValuesIn(kLoadCases), CaseNameFromWhat());

// After a refused load the DLL loads again normally, and the framework answers for it.
TEST(ModuleReload, LoadsAgainAfterARefusal) {
    ASSERT_EQ(GetModuleHandleW(L"VemraKalidor.dll"), nullptr);
    VemraFrameworkReset();
    VemraFrameworkForceNextResult(VEMRA_OP_ADD_PAGE_FACTORY, E_FAIL);
    {
        PluginLoader refused;
        ASSERT_FALSE(refused.Loaded());
    }
    for (int round = 0; round < 3; ++round) {
        PluginLoader plugin;
        ASSERT_TRUE(plugin.Loaded()) << plugin.Describe() << " in round " << round;
        EXPECT_EQ(VemraFrameworkFactoryCount(), 2);
        EXPECT_TRUE(plugin.Create<IUnknown>(kClsidDistortionEffect, IID_IUnknown));
    }
    VemraFrameworkReset();
}

// A host that uses the class layer itself sees its own state current again after the DLL's
// start-up, which runs under the DLL's own state; so does a thread that never switched.
TEST(ModuleLoadState, LoadingLeavesTheCallersStateCurrent) {
    ASSERT_EQ(GetModuleHandleW(L"VemraKalidor.dll"), nullptr);
    VemraFrameworkReset();
    auto loadTwice = [] {
        VemraFrameworkForceNextResult(VEMRA_OP_ADD_PAGE_FACTORY, E_FAIL);
        {
            PluginLoader refused;
            EXPECT_FALSE(refused.Loaded());
        }
        {
            PluginLoader loaded;
            EXPECT_TRUE(loaded.Loaded()) << loaded.Describe();
        }
    };
    {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        AFX_MODULE_STATE* mine = AfxGetModuleState();
        loadTwice();
        EXPECT_EQ(AfxGetModuleState(), mine);
        EXPECT_EQ(AfxGetInstanceHandle(), GetModuleHandleW(nullptr));
    }
    std::thread([&] {
        AFX_MODULE_STATE* before = AfxGetModuleState();
        loadTwice();
        EXPECT_EQ(AfxGetModuleState(), before);
        EXPECT_EQ(AfxGetResourceHandle(), GetModuleHandleW(nullptr));
    }).join();
    VemraFrameworkReset();
}

// The system's loader lock, taken as the loader takes it while a DLL starts up (and so while a
// plug-in calls AddFactory).
class LoaderLock {
public:
    LoaderLock() {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        lock_ = reinterpret_cast<LockFn>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrLockLoaderLock")));
        unlock_ = reinterpret_cast<UnlockFn>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrUnlockLoaderLock")));
    }
    bool Available() const { return lock_ && unlock_; }
    void Enter() { lock_(0, nullptr, &cookie_); }
    void Leave() { unlock_(0, cookie_); }
    // The critical section's claim count, which moves when another thread starts to wait for
    // it. The process block names it (32-bit layout: the block at fs:0x30, the lock at +0xA0;
    // 64-bit: gs:0x60 and +0x110).
    static LONG Claims() {
        BYTE* peb;
#ifdef _WIN64
        asm("movq %%gs:0x60, %0" : "=r"(peb));
        auto* section = *reinterpret_cast<RTL_CRITICAL_SECTION**>(peb + 0x110);
#else
        asm("movl %%fs:0x30, %0" : "=r"(peb));
        auto* section = *reinterpret_cast<RTL_CRITICAL_SECTION**>(peb + 0xA0);
#endif
        return InterlockedCompareExchange(&section->LockCount, 0, 0x7FFFFFFF);
    }

private:
    using LockFn = LONG(NTAPI*)(ULONG, ULONG*, ULONG_PTR*);
    using UnlockFn = LONG(NTAPI*)(ULONG, ULONG_PTR);
    LockFn lock_;
    UnlockFn unlock_;
    ULONG_PTR cookie_ = 0;
};

// A host asks the framework for its factories on one thread while a plug-in starts up on
// another. The framework checks with the loader that each factory's module is still there; if
// it held its own lock while it waited for the loader, the starting plug-in's AddFactory would
// wait for it in turn and neither would ever go on.
TEST(ModuleLoadLocks, TheFrameworkHoldsNoLockOfItsOwnWhileItWaitsForTheLoader) {
    ASSERT_EQ(GetModuleHandleW(L"VemraKalidor.dll"), nullptr);
    VemraFrameworkReset();
    LoaderLock loader;
    ASSERT_TRUE(loader.Available());
    {
        PluginLoader plugin;  // two factories for the framework to check
        ASSERT_TRUE(plugin.Loaded()) << plugin.Describe();
        HANDLE ready[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr),
                           CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        HANDLE ask = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE clear = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE cleared = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::atomic<bool> answered{false};
        std::thread host([&] {
            SignalObjectAndWait(ready[0], ask, INFINITE, FALSE);
            VemraFrameworkFactoryCount();
            answered = true;
        });
        // Clearing the table takes the framework's lock and nothing of the loader's.
        std::thread other([&] {
            SignalObjectAndWait(ready[1], clear, INFINITE, FALSE);
            VemraFrameworkReset();
            SetEvent(cleared);
        });
        // A thread's own start takes the loader lock too: both are past it before it is taken.
        WaitForMultipleObjects(2, ready, TRUE, INFINITE);

        loader.Enter();
        const LONG alone = LoaderLock::Claims();
        SetEvent(ask);
        while (LoaderLock::Claims() == alone && !answered) SwitchToThread();  // the host now waits
        SetEvent(clear);
        // Only a lock that is never given back makes this wait run out.
        const bool tableFree = WaitForSingleObject(cleared, 10000) == WAIT_OBJECT_0;
        loader.Leave();
        host.join();
        other.join();
        for (HANDLE event : {ready[0], ready[1], ask, clear, cleared}) CloseHandle(event);
        EXPECT_TRUE(tableFree)
            << "the framework kept its factory table locked while it waited for the loader";
    }
    VemraFrameworkReset();
}

}  // namespace
