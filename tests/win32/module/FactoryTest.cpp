// The two factory tables as the framework holds them: class ids, texts from the string table
// (the second call handing out the same pointer), the info flag, the page's template and
// resources, and objects at count 0.
#include <gtest/gtest.h>

#include <cstring>

#include "LoadedPlugin.h"

namespace {

// Fixture that asks the framework for each factory at every call and keeps no pointer of its own.
// The tests then call the factory tables directly, with no class object in between, so what a
// method returns is the plug-in's own answer.
class Factories : public LoadedPlugin {
protected:
    IInPlaceFactory* Effect() { return VemraFrameworkLastEffectFactory(); }
    IPropPageFactory* Page() { return VemraFrameworkLastPageFactory(); }
};

TEST_F(Factories, EffectFactoryTablesInOrder) {
    IInPlaceFactory* factory = Effect();
    // Both pointers are asserted before use: the class id is dereferenced in the check and again
    // in its message.
    ASSERT_NE(factory, nullptr);
    ASSERT_NE(factory->GetClassId(), nullptr);
    EXPECT_TRUE(IsEqualGUID(*factory->GetClassId(), kClsidDistortionEffect))
        << "got " << Utf8(GuidText(*factory->GetClassId()).c_str());

    // IFactoryInfo's table pointer follows the factory's own.
    IFactoryInfo* info = FactoryInfoOf(factory);
    const char* ansiName = info->GetAnsiName();
    EXPECT_STREQ(ansiName, "VemraKalidor");
    // Equal text would not be enough: a fresh copy at each call would pass the string comparison
    // and fail only here.
    EXPECT_EQ(info->GetAnsiName(), ansiName) << "the second call hands out another pointer";
    const char* helpFile = info->GetHelpFile();
    EXPECT_STREQ(helpFile, "VemraKalidor.hlp");
    EXPECT_EQ(info->GetHelpFile(), helpFile);
    EXPECT_EQ(info->GetInfoFlag(), 1);
}

struct NameCase {
    const char* what;
    // Chooses the factory asked: true for the page's, false for the effect's.
    bool page;
    const wchar_t* expected;
};

TEST_F(Factories, NamesInUtf16SamePointerEachTime) {
    const NameCase cases[] = {{"effect", false, L"VemraKalidor"}, {"page", true, L"Settings"}};
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Asks the factory anew at each use, so the two calls below are separate calls to GetName.
        auto name = [&] { return c.page ? Page()->GetName() : Effect()->GetName(); };
        const WCHAR* first = name();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(std::wstring(first), c.expected)
            << "got \"" << Utf8(first) << "\", expected \"" << Utf8(c.expected) << "\"";
        const WCHAR* second = name();
        EXPECT_EQ(second, first) << "the second call hands out another pointer";
        // Read again after the second call, which could return the same pointer yet have
        // overwritten the text behind it.
        EXPECT_EQ(std::wstring(second), c.expected);
    }
}

TEST_F(Factories, PageFactoryIdsAndResources) {
    IPropPageFactory* factory = Page();
    ASSERT_NE(factory, nullptr);
    EXPECT_TRUE(IsEqualGUID(*factory->GetClassId(), kClsidDistortionPage))
        << "got " << Utf8(GuidText(*factory->GetClassId()).c_str());
    EXPECT_EQ(factory->GetDialogId(), 129);
    EXPECT_EQ(factory->GetResourceInstance(), Module());

    // The same handle that DllRegisterServer passes on (forced: nothing is written).
    VemraFrameworkForceNextResult(VEMRA_OP_REGISTER_SERVER, S_OK);
    // The result has to be forced before this call, which still hands the framework the module
    // handle compared next.
    ExportAt<DllRegisterServerFn>(Module(), 3)();
    EXPECT_EQ(VemraFrameworkLastRegisteredModule(), factory->GetResourceInstance());
}

TEST_F(Factories, EachCreateInstanceIsANewObjectAtCountZero) {
    struct {
        const char* what;
        bool page;
    } cases[] = {{"effect", false}, {"page", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto create = [&]() -> IUnknown* {
            // The cast gives both branches of the conditional one type, IUnknown*.
            return c.page ? static_cast<IUnknown*>(Page()->CreateInstance())
                          : Effect()->CreateInstance();
        };
        IUnknown* first = create();
        // A missing page is reported and its case skipped, since the calls below would go through
        // null; a missing effect ends the test at the assertion instead.
        if (c.page && !first) {
            ADD_FAILURE() << "the page factory created no page";
            continue;
        }
        ASSERT_NE(first, nullptr);
        // Created while the first object still exists, so its address cannot be a reused one and
        // differing pointers do mean two objects.
        IUnknown* second = create();
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first, second);
        // Count 0: the first AddRef makes it 1, and the Release back to 0 destroys it.
        EXPECT_EQ(first->AddRef(), 1u);
        EXPECT_EQ(second->AddRef(), 1u);
        // Neither pointer may be used after its Release. Had the two shared one count, the second
        // AddRef would have given 2.
        EXPECT_EQ(first->Release(), 0u);
        EXPECT_EQ(second->Release(), 0u);
    }
}

// The listing that hosts use shows both factories with their texts.
TEST_F(Factories, FrameworkListsBoth) {
    ASSERT_EQ(VemraFrameworkFactoryCount(), 2);
    VemraFactoryInfo effect = {}, page = {};
    ASSERT_TRUE(VemraFrameworkGetFactory(0, &effect));
    ASSERT_TRUE(VemraFrameworkGetFactory(1, &page));
    // With two factories the valid indexes are 0 and 1, so 2 and -1 are the nearest ones outside.
    // The filled page record is passed again: its fields are checked further down, so a refused
    // call must leave them unchanged.
    EXPECT_FALSE(VemraFrameworkGetFactory(2, &page));
    EXPECT_FALSE(VemraFrameworkGetFactory(-1, &page));
    // Index 0 is valid, so only the null record can be the cause of the refusal.
    EXPECT_FALSE(VemraFrameworkGetFactory(0, nullptr));

    EXPECT_EQ(effect.kind, VEMRA_FACTORY_EFFECT);
    EXPECT_TRUE(IsEqualGUID(effect.classId, kClsidDistortionEffect));
    EXPECT_EQ(std::wstring(effect.name), L"VemraKalidor");
    EXPECT_STREQ(effect.ansiName, "VemraKalidor");
    EXPECT_STREQ(effect.helpFile, "VemraKalidor.hlp");
    EXPECT_EQ(effect.infoFlag, 1);
    EXPECT_EQ(page.kind, VEMRA_FACTORY_PAGE);
    EXPECT_TRUE(IsEqualGUID(page.classId, kClsidDistortionPage));
    EXPECT_EQ(std::wstring(page.name), L"Settings");
    EXPECT_EQ(page.dialogId, 129);
    EXPECT_EQ(page.resourceInstance, Module());
}

}  // namespace
