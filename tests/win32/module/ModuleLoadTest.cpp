// Loading the DLL: InitInstance registers the effect factory, then the page factory, and a
// negative result from either refuses the load. These cases load and unload the DLL themselves,
// so they run first, while nothing else holds it.
#include <gtest/gtest.h>

#include <thread>

#include "ModuleState.h"
#include "ModuleTestSupport.h"

namespace {

struct LoadCase {
    const char* what;
    LONG effectResult;  // forced result of AddFactory(IInPlaceFactory*)
    LONG pageResult;    // forced result of AddFactory(IPropPageFactory*)
    bool loads;
    LONG pageCalls;     // how often AddFactory(IPropPageFactory*) was called
    LONG kept;          // factories the framework keeps afterwards
};

const LoadCase kLoadCases[] = {
    {"both 0", 0, 0, true, 1, 2},
    {"both 1", 1, 1, true, 1, 2},
    {"effect 1, page 0", 1, 0, true, 1, 2},
    {"effect refused", E_FAIL, S_OK, false, 0, 0},
    {"effect -1", -1, S_OK, false, 0, 0},
    {"page refused", S_OK, E_OUTOFMEMORY, false, 1, 0},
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

INSTANTIATE_TEST_SUITE_P(Results, ModuleLoad, ::testing::ValuesIn(kLoadCases),
                         [](const ::testing::TestParamInfo<LoadCase>& info) {
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// After a refused load the DLL loads again normally, and the framework answers for it.
TEST(ModuleReload, LoadsAgainAfterARefusal) {
    ASSERT_EQ(GetModuleHandleW(L"VemraKalidor.dll"), nullptr);
    VemraFrameworkReset();
    VemraFrameworkForceNextResult(VEMRA_OP_ADD_PAGE_FACTORY, E_FAIL);
    { PluginLoader refused; ASSERT_FALSE(refused.Loaded()); }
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
        { PluginLoader refused; EXPECT_FALSE(refused.Loaded()); }
        { PluginLoader loaded; EXPECT_TRUE(loaded.Loaded()) << loaded.Describe(); }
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

}  // namespace
