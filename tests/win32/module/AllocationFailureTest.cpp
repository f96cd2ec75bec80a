// A host out of memory: every operation that allocates reports its failure as its result (null,
// E_OUTOFMEMORY) and leaves nothing behind, whether every allocation fails or only one of them.
// The allocators are made to fail in the import tables of both DLLs, so what is tried is the
// code a host runs.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "FailingAllocators.h"
#include "LoadedPlugin.h"

namespace {

HMODULE FrameworkModule() { return GetModuleHandleW(L"CWDXPX1.dll"); }

// What one run of an operation came to.
enum class Outcome { kDone, kRefused, kWrong };

// What the operations are asked of, got before any allocation is made to fail.
struct Held {
    const PluginLoader& plugin;
    IInPlaceEffect* effect;
    IClassFactory* effectClass;
    IClassFactory* pageClass;
};

// An object that a factory table handed out at count 0, or null.
Outcome FromFactoryTable(IUnknown* object) {
    if (!object) return Outcome::kRefused;
    object->AddRef();
    object->Release();
    return Outcome::kDone;
}

// A COM creation: S_OK with an object, or E_OUTOFMEMORY with a null out pointer.
Outcome FromCom(HRESULT result, IUnknown* object) {
    if (result == S_OK && object) {
        object->Release();
        return Outcome::kDone;
    }
    if (result == E_OUTOFMEMORY && !object) return Outcome::kRefused;
    ADD_FAILURE() << "got 0x" << std::hex << result << " with object " << object
                  << ", expected S_OK with an object or E_OUTOFMEMORY with none";
    if (object) object->Release();
    return Outcome::kWrong;
}

Outcome NewClassObject(const Held& held, REFCLSID classId) {
    IUnknown* object = reinterpret_cast<IUnknown*>(1);
    HRESULT result =
        held.plugin.GetClassObject(classId, IID_IClassFactory, reinterpret_cast<void**>(&object));
    return FromCom(result, object);
}

Outcome NewObject(IClassFactory* factory) {
    IUnknown* object = reinterpret_cast<IUnknown*>(1);
    HRESULT result =
        factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
    return FromCom(result, object);
}

Outcome PageList(IInPlaceEffect* effect) {
    CAUUID pages = {7, reinterpret_cast<GUID*>(1)};
    HRESULT result = effect->GetPages(&pages);
    if (result == S_OK && pages.cElems == 1 && pages.pElems) {
        EXPECT_TRUE(IsEqualGUID(pages.pElems[0], kClsidDistortionPage));
        CoTaskMemFree(pages.pElems);
        return Outcome::kDone;
    }
    if (result == E_OUTOFMEMORY && pages.cElems == 1 && !pages.pElems) return Outcome::kRefused;
    ADD_FAILURE() << "got 0x" << std::hex << result << ", count " << pages.cElems << ", array "
                  << pages.pElems << "; expected E_OUTOFMEMORY, count 1 and no array";
    return Outcome::kWrong;
}

struct OperationCase {
    const char* what;
    Outcome (*run)(const Held& held);
};

const OperationCase kOperations[] = {
    {"effect factory CreateInstance",
     [](const Held&) {
         return FromFactoryTable(VemraFrameworkLastEffectFactory()->CreateInstance());
     }},
    {"page factory CreateInstance",
     [](const Held&) {
         return FromFactoryTable(VemraFrameworkLastPageFactory()->CreateInstance());
     }},
    {"GetPages", [](const Held& held) { return PageList(held.effect); }},
    {"DllGetClassObject, effect",
     [](const Held& held) { return NewClassObject(held, kClsidDistortionEffect); }},
    {"DllGetClassObject, page",
     [](const Held& held) { return NewClassObject(held, kClsidDistortionPage); }},
    {"IClassFactory CreateInstance, effect",
     [](const Held& held) { return NewObject(held.effectClass); }},
    {"IClassFactory CreateInstance, page",
     [](const Held& held) { return NewObject(held.pageClass); }},
};

class AllocationFailure : public LoadedPlugin {};

// Every allocation fails: each operation reports it; once the allocators work again, it works.
// Then each allocation the operation asks for is failed on its own, one run each: every run
// either reports the failure or succeeds whole.
TEST_F(AllocationFailure, EveryOperationReportsItAndRecovers) {
    ComRef<IInPlaceEffect> effect =
        Plugin().Create<IInPlaceEffect>(kClsidDistortionEffect, IID_IInPlaceEffect);
    ComRef<IClassFactory> effectClass = Plugin().Factory(kClsidDistortionEffect);
    ComRef<IClassFactory> pageClass = Plugin().Factory(kClsidDistortionPage);
    ASSERT_TRUE(effect && effectClass && pageClass);
    const Held held{Plugin(), effect.get(), effectClass.get(), pageClass.get()};

    FailingAllocators failing({Module(), FrameworkModule()});
    for (const OperationCase& c : kOperations) {
        SCOPED_TRACE(c.what);
        failing.FailAll();
        EXPECT_EQ(c.run(held), Outcome::kRefused)
            << "with every allocation failing; patched: " << failing.Patched();
        EXPECT_GT(failing.Calls(), 0) << "the operation allocated nothing that could fail";
        failing.FailNone();
        ASSERT_EQ(c.run(held), Outcome::kDone) << "with the allocators working again";
        const long allocations = failing.Calls();
        for (long n = 1; n <= allocations; ++n) {
            SCOPED_TRACE("only allocation " + std::to_string(n) + " of " +
                         std::to_string(allocations) + " failing");
            failing.FailOnly(n);
            EXPECT_NE(c.run(held), Outcome::kWrong);
        }
    }
}

// Registration builds its key names in fixed buffers and takes the module's path from the C
// heap: with every allocation failing, registering is refused and writes nothing, and
// unregistering, which needs no memory of its own, still removes the keys.
TEST_F(AllocationFailure, RegistrationReportsItAndWritesNothing) {
    using ServerFn = HRESULT(STDAPICALLTYPE*)();
    const auto exported = [](const char* name) {
        return reinterpret_cast<ServerFn>(reinterpret_cast<void*>(GetProcAddress(Module(), name)));
    };
    const ServerFn registerServer = exported("DllRegisterServer");
    const ServerFn unregisterServer = exported("DllUnregisterServer");
    ASSERT_TRUE(registerServer && unregisterServer);
    const auto effectKeyExists = [] {
        HKEY key;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{37AF4202-97BE-11D4-A750-0080AD8BD1C4}", 0,
                          KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    };
    ASSERT_EQ(unregisterServer(), S_OK);

    FailingAllocators failing({Module(), FrameworkModule()});
    failing.FailAll();
    const HRESULT refused = registerServer();
    failing.FailNone();
    EXPECT_EQ(refused, E_OUTOFMEMORY) << "got 0x" << std::hex << refused;
    EXPECT_FALSE(effectKeyExists()) << "a refused registration wrote keys";

    ASSERT_EQ(registerServer(), S_OK);
    ASSERT_TRUE(effectKeyExists());
    failing.FailAll();
    const HRESULT removed = unregisterServer();
    failing.FailNone();
    EXPECT_EQ(removed, S_OK) << "got 0x" << std::hex << removed;
    EXPECT_FALSE(effectKeyExists()) << "unregistering with no memory left the keys";
}

// A page factory with a class id of its own, for growing the framework's table.
class NumberedFactory : public IPropPageFactory {
public:
    explicit NumberedFactory(unsigned long number)
        : id_{0x37AF4300 + number,
              0x97BE,
              0x11D4,
              {0xA7, 0x50, 0x00, 0x80, 0xAD, 0x8B, 0xD1, 0xC4}} {}
    const GUID* GetClassId() override { return &id_; }
    const WCHAR* GetName() override { return L"numbered"; }
    IEffectPage* CreateInstance() override { return nullptr; }
    HINSTANCE GetResourceInstance() override { return nullptr; }
    LONG GetDialogId() override { return 0; }

private:
    GUID id_;
};

// The factories kept, by class id, in order.
std::vector<GUID> KeptClassIds() {
    std::vector<GUID> ids;
    VemraFactoryInfo info;
    for (LONG i = 0; VemraFrameworkGetFactory(i, &info); ++i) ids.push_back(info.classId);
    return ids;
}

// Keeping one more factory, at each size of the table: where the table must grow and cannot, the
// factory is refused and the table stays as it was; it is kept once memory can be had again.
TEST(FactoryTableGrowth, RefusedWhenItCannotGrowAndKeptAfter) {
    ASSERT_EQ(GetModuleHandleW(L"VemraKalidor.dll"), nullptr) << "the table is this test's alone";
    static NumberedFactory factories[] = {NumberedFactory(0), NumberedFactory(1),
                                          NumberedFactory(2), NumberedFactory(3),
                                          NumberedFactory(4), NumberedFactory(5)};
    FailingAllocators failing({FrameworkModule()});
    for (bool onlyOnce : {false, true}) {
        int refusals = 0;
        for (size_t size = 0; size < std::size(factories); ++size) {
            SCOPED_TRACE(std::string(onlyOnce ? "the first allocation failing"
                                              : "every allocation failing") +
                         ", table of " + std::to_string(size));
            VemraFrameworkReset();
            for (size_t i = 0; i < size; ++i)
                ASSERT_EQ(CActiveMovieManager::AddFactory(&factories[i]), S_OK);
            const std::vector<GUID> before = KeptClassIds();

            onlyOnce ? failing.FailOnly(1) : failing.FailAll();
            const long result = CActiveMovieManager::AddFactory(&factories[size]);
            const bool allocated = failing.Calls() > 0;
            failing.FailNone();
            if (allocated) {
                ++refusals;
                EXPECT_EQ(result, E_OUTOFMEMORY) << "got 0x" << std::hex << result;
                EXPECT_EQ(KeptClassIds(), before) << "the table changed";
                EXPECT_EQ(CActiveMovieManager::AddFactory(&factories[size]), S_OK)
                    << "with memory again";
            } else {
                EXPECT_EQ(result, S_OK)
                    << "got 0x" << std::hex << result << " where nothing was allocated";
            }
            std::vector<GUID> after = before;
            after.push_back(*factories[size].GetClassId());
            EXPECT_EQ(KeptClassIds(), after);
        }
        EXPECT_GT(refusals, 0) << "the table never grew; patched: " << failing.Patched();
    }
    VemraFrameworkReset();
}

}  // namespace
