// The page factory as the framework holds it, and the module state around the page's
// operations as a host of the same class layer sees it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "EditorTestSupport.h"
#include "FrameworkApi.h"
#include "ModuleState.h"

namespace vemra::test {
namespace {

// Looks at the page factory through the framework's own listing, then checks whose module state is
// current around a page's operations. The first two tests take the factory from the framework and
// compare its texts, ids and fresh pages with what a host should get. The third drives one page in
// a host's order: bind an object, create the window, run each operation, unbind, destroy. A
// callback in the bound object samples the state during a call, and a comparison with the test
// program's own state follows each call.
TEST(PageFactory, TextsAndIdsAsTheFrameworkListsThem) {
    ASSERT_TRUE(Plugin().Loaded()) << Plugin().Describe();
    // Without this flag an empty list, or one with no page factory, would pass with nothing
    // compared.
    bool found = false;
    for (LONG i = 0; i < VemraFrameworkFactoryCount(); ++i) {
        VemraFactoryInfo info = {};
        ASSERT_TRUE(VemraFrameworkGetFactory(i, &info));
        if (info.kind != VEMRA_FACTORY_PAGE) continue;
        found = true;
        EXPECT_TRUE(IsEqualGUID(kClsidDistortionPage, info.classId));
        // Must stop the test here: the next line compares a std::wstring with this pointer, which
        // is undefined for null.
        ASSERT_NE(nullptr, info.name);
        EXPECT_EQ(std::wstring(L"Settings"), info.name);
        EXPECT_EQ(reinterpret_cast<HINSTANCE>(Plugin().Module()), info.resourceInstance);
        EXPECT_EQ(129, info.dialogId);
    }
    EXPECT_TRUE(found) << "no page factory registered";
}

TEST(PageFactory, EachCreateInstanceIsANewPageWithCountZero) {
    ASSERT_TRUE(Plugin().Loaded()) << Plugin().Describe();
    IPropPageFactory* factory = VemraFrameworkLastPageFactory();
    ASSERT_NE(nullptr, factory);
    EXPECT_TRUE(IsEqualGUID(kClsidDistortionPage, *factory->GetClassId()));
    const WCHAR* name = factory->GetName();
    // Compares the two pointers, not the characters, so a copy made for each call would fail.
    EXPECT_EQ(name, factory->GetName()) << "the same field every time";
    EXPECT_EQ(std::wstring(L"Settings"), name);

    IEffectPage* first = factory->CreateInstance();
    IEffectPage* second = factory->CreateInstance();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    // AddRef returns the new count, so 1 means the page started at 0. The Release below brings it
    // back to 0, and the pointer must not be used after that.
    EXPECT_EQ(1u, first->AddRef()) << "a new page counts no reference";
    EXPECT_EQ(1u, second->AddRef());
    EXPECT_EQ(0u, first->Release());
    EXPECT_EQ(0u, second->Release());
}

// The test program carries a template 129 of its own (DecoyTemplate.rc), so a page that built
// its window from the caller's resources would show it.
TEST(ModuleState, ThePageFindsItsOwnTemplateAndGivesTheCallersStateBack) {
    AFX_MODULE_STATE* own = AfxGetStaticModuleState();
    ASSERT_EQ(own, AfxGetModuleState()) << "the test program's state is current";
    ASSERT_NE(nullptr,
              FindResourceA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(129), MAKEINTRESOURCEA(5)))
        << "the decoy template";

    HostWindow host;
    ComRef<IEffectPage> page = NewPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(own, AfxGetModuleState()) << "after creation";

    // Inside the page's calls the DLL's own state is current.
    FakeParams fake;
    HINSTANCE seen = nullptr;
    // Runs while the page is calling the object, the only moment when the state inside an
    // operation can be sampled.
    fake.onCall = [&] { seen = AfxGetResourceHandle(); };
    ASSERT_EQ(1, page->SetObject(fake.Unknown()));
    EXPECT_EQ(reinterpret_cast<HINSTANCE>(Plugin().Module()), seen) << "during SetObject";
    EXPECT_EQ(own, AfxGetModuleState()) << "after SetObject";

    HWND window = page->CreatePageWindow(host.get());
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(own, AfxGetModuleState()) << "after CreatePageWindow";
    // Zeroed so that a missing control leaves an empty name and a plain mismatch.
    char cls[64] = {};
    GetClassNameA(GetDlgItem(window, 1000), cls, sizeof cls);
    EXPECT_STRCASEEQ("msctls_trackbar32", cls) << "control 1000 comes from the DLL's template";
    EXPECT_EQ(nullptr, GetDlgItem(window, 4242)) << "the decoy's control";

    struct Operation {
        const char* name;
        std::function<void()> call;
    };
    // Order matters: the QueryInterface and AddRef rows are each balanced by a Release, and
    // ClearObject unbinds fake, which is declared after page and so is destroyed before it.
    const Operation operations[] = {
        {"QueryInterface",
         [&] {
             void* p;
             page->QueryInterface(IID_IEffectPage, &p);
             page->Release();
         }},
        {"AddRef", [&] { page->AddRef(); }},
        {"Release", [&] { page->Release(); }},
        {"Activate", [&] { page->Activate(); }},
        {"Refresh", [&] { page->Refresh(); }},
        {"Apply", [&] { page->Apply(); }},
        {"Revert", [&] { page->Revert(); }},
        {"IgnoredRequest", [&] { page->IgnoredRequest(0, 0, 0, 0); }},
        {"IgnoredNotice", [&] { page->IgnoredNotice(0); }},
        {"SetSite", [&] { page->SetSite(nullptr); }},
        {"SetObject", [&] { page->SetObject(fake.Unknown()); }},
        {"ClearObject", [&] { page->ClearObject(); }},
        {"DestroyPageWindow", [&] { page->DestroyPageWindow(); }},
    };
    for (const Operation& op : operations) {
        // Cleared so that an operation that never reaches the object skips the inner check instead
        // of reusing the previous one's sample.
        seen = nullptr;
        op.call();
        EXPECT_EQ(own, AfxGetModuleState()) << "after " << op.name;
        if (seen) {
            EXPECT_EQ(reinterpret_cast<HINSTANCE>(Plugin().Module()), seen) << "during " << op.name;
        }
    }
}

}  // namespace
}  // namespace vemra::test
