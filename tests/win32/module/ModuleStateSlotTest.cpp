// How the modules of a process that link the class layer share the current module state: they
// meet inside the process, so nothing that another process names can hang or steer them. These
// cases load and unload the DLL themselves.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "ModuleState.h"
#include "ModuleTestSupport.h"
#include "NamedObjectWatch.h"

namespace {

// An object for the page to bind, which notes the instance handle of the module state current
// while the page asks it for its interface; it answers none.
class StateProbe : public IUnknown {
public:
    HINSTANCE seen = nullptr;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        seen = AfxGetInstanceHandle();
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// On a thread that has never switched: inside the page's SetObject the DLL's own state is
// current, seen from this program's copy of the class layer, and afterwards this program's
// state is back.
void ExpectTheStateSharedWithThePage(HMODULE plugin) {
    std::thread([plugin] {
        IEffectPage* page = VemraFrameworkLastPageFactory()->CreateInstance();
        ASSERT_NE(page, nullptr);
        page->AddRef();
        StateProbe probe;
        EXPECT_EQ(page->SetObject(&probe), 0);
        EXPECT_EQ(probe.seen, plugin)
            << "inside SetObject another state than the DLL's was current";
        EXPECT_EQ(AfxGetModuleState(), AfxGetStaticModuleState()) << "after SetObject";
        page->Release();
    }).join();
}

// The shared block that the class layer once used, under the name it used, as another process
// of the session could have made it for this one: a spin lock, a count of users, a TLS index
// and the executable's state.
struct PlantedBlock {
    LONG lock;
    LONG users;
    DWORD tlsIndex;
    void* appState;
};

struct PlantCase {
    const char* what;
    bool asEvent;  // an event under the name, where a block was looked for
    LONG lock;
};

const PlantCase kPlants[] = {
    {"block with its lock held", false, 1},
    {"block with a slot and a state of its own", false, 0},
    {"event under the block's name", true, 0},
};

class PlantedNames : public ::testing::TestWithParam<PlantCase> {
protected:
    void SetUp() override {
        ASSERT_EQ(GetModuleHandleW(L"VemraKalidor.dll"), nullptr)
            << "these cases load the DLL themselves";
        VemraFrameworkReset();
    }
    void TearDown() override { VemraFrameworkReset(); }
};

// Loads the DLL on a thread of its own. A load that does not end holds the loader's lock for
// good, so nothing else in this program could go on: the program ends with the failure.
std::unique_ptr<PluginLoader> LoadOrEnd(const char* what) {
    std::unique_ptr<PluginLoader> plugin;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread loading([&] {
        plugin = std::make_unique<PluginLoader>();
        SetEvent(done);
    });
    if (WaitForSingleObject(done, 10000) != WAIT_OBJECT_0) {
        std::fprintf(stderr,
                     "FAILED: loading VemraKalidor.dll with a %s planted did not end in 10 s\n",
                     what);
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 1);
    }
    loading.join();
    CloseHandle(done);
    return plugin;
}

TEST_P(PlantedNames, ChangeNothing) {
    const PlantCase& c = GetParam();
    const std::wstring name = L"VemraAfx.ModuleState." + std::to_wstring(GetCurrentProcessId());
    // A slot of this program's own, holding a state of no module, for the block to point at.
    const DWORD plantedSlot = TlsAlloc();
    ASSERT_NE(plantedSlot, TLS_OUT_OF_INDEXES);
    AFX_MODULE_STATE planted = {};
    HANDLE plant;
    if (c.asEvent) {
        plant = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    } else {
        plant = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                   sizeof(PlantedBlock), name.c_str());
        ASSERT_NE(plant, nullptr);
        auto* block = static_cast<PlantedBlock*>(
            MapViewOfFile(plant, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(PlantedBlock)));
        ASSERT_NE(block, nullptr);
        *block = PlantedBlock{c.lock, 1, plantedSlot, &planted};
        UnmapViewOfFile(block);
    }
    ASSERT_NE(plant, nullptr);

    {
        std::unique_ptr<PluginLoader> plugin = LoadOrEnd(c.what);
        ASSERT_TRUE(plugin->Loaded()) << plugin->Describe();
        EXPECT_EQ(VemraFrameworkFactoryCount(), 2);
        EXPECT_TRUE(plugin->Create<IUnknown>(kClsidDistortionEffect, IID_IUnknown));
        ExpectTheStateSharedWithThePage(plugin->Module());
        EXPECT_EQ(AfxGetModuleState(), AfxGetStaticModuleState());
    }
    CloseHandle(plant);
    TlsFree(plantedSlot);
}

INSTANTIATE_TEST_SUITE_P(Plants, PlantedNames, ::testing::ValuesIn(kPlants), CaseNameFromWhat());

// Loading, using and unloading the DLL neither creates nor opens any named object: there is no
// name for another process to take first.
TEST(ModuleStateSlot, TheDllNamesNoObject) {
    ASSERT_EQ(GetModuleHandleW(L"VemraKalidor.dll"), nullptr);
    VemraFrameworkReset();
    NamedObjectWatch watch;
    ASSERT_GT(watch.Watched(), 0u);
    {
        PluginLoader plugin;
        ASSERT_TRUE(plugin.Loaded()) << plugin.Describe();
        ComRef<IInPlaceEffect> effect =
            plugin.Create<IInPlaceEffect>(kClsidDistortionEffect, IID_IInPlaceEffect);
        ASSERT_TRUE(effect);
        float buffer[128] = {0.5f, -0.25f};
        EXPECT_EQ(effect->Process(buffer, 64), 1);
        ComRef<IUnknown> page = plugin.Create<IUnknown>(kClsidDistortionPage, IID_IUnknown);
        EXPECT_TRUE(page);
        ExpectTheStateSharedWithThePage(plugin.Module());
    }
    // What the watch sees when something does name an object.
    HANDLE named = CreateEventW(nullptr, TRUE, FALSE, L"VemraTest.NamedObjectWatch");
    CloseHandle(named);
    const std::vector<std::string> names = watch.Names();
    std::string listed;
    for (const std::string& name : names) listed += "\n  " + name;
    ASSERT_EQ(names.size(), 1u) << "named by the DLL or the test:" << listed;
    EXPECT_NE(names[0].find("VemraTest.NamedObjectWatch"), std::string::npos) << listed;
    VemraFrameworkReset();
}

}  // namespace
