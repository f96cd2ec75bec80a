// What the tests through VemraKalidor.dll share: the module's class ids as a host knows them,
// the DLL loaded from beside the test program as a host loads it (which loads CWDXPX1.dll from
// beside it and registers the factories; the host kit's PluginModule), fresh objects from its
// class factories, and the effect's answers that many tests read: its count, its saved state,
// its other interfaces. With CoreTestSupport.h, for exact comparison and the reference numbers,
// and the host kit's COM reference, stream header and text conversion.
//
//   PluginLoader plugin;                         // or Plugin(), loaded once for the program
//   ASSERT_TRUE(plugin.Loaded()) << plugin.Describe();
//   ComRef<IInPlaceEffect> effect = plugin.Create<IInPlaceEffect>(kClsidDistortionEffect, IID_IInPlaceEffect);
//
// A loader frees the DLL when it goes: release every object first.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ComRef.h"
#include "CoreTestSupport.h"
#include "DistortionParams.h"  // generated from DistortionParams.idl
#include "EffectState.h"
#include "FloatHeader.h"
#include "HostFramework.h"
#include "PluginModule.h"
#include "ProgramFolder.h"
#include "StreamFormat.h"
#include "TextConversion.h"

// ---- The DLL as a host loads it (global names, as the module tests use them) -------------

// CLSID_DistortionEffect and CLSID_DistortionPage, written out as a host knows them, so that
// the module's own ClassIds.h is checked rather than trusted.
inline constexpr GUID kClsidDistortionEffect = {
    0x37AF4202, 0x97BE, 0x11D4, {0xA7, 0x50, 0x00, 0x80, 0xAD, 0x8B, 0xD1, 0xC4}};
inline constexpr GUID kClsidDistortionPage = {
    0x37AF4203, 0x97BE, 0x11D4, {0xA7, 0x50, 0x00, 0x80, 0xAD, 0x8B, 0xD1, 0xC4}};

// VemraKalidor.dll from beside the test program, loaded as a host loads it.
class PluginLoader : public PluginModule {
public:
    PluginLoader() : PluginModule(BesideThisProgram("VemraKalidor.dll")) {}
};

// ---- Objects and their answers ------------------------------------------------------------

namespace vemra::test {

// The saved record's one size, as the effect's slots take and give it.
inline constexpr LONG kStateSize = kEffectStateSize;

// The DLL, loaded once for the whole test program and freed at exit, after every test has
// released its objects.
inline const PluginLoader& Plugin() {
    static PluginLoader plugin;
    return plugin;
}

// A new object through the DLL's class factory, held by the one reference that the factory's
// QueryInterface counted.
template <class T>
ComRef<T> NewObject(REFCLSID clsid, REFIID iid, const char* what) {
    const PluginLoader& plugin = Plugin();
    EXPECT_TRUE(plugin.Loaded()) << plugin.Describe();
    ComRef<T> object = plugin.Create<T>(clsid, iid);
    EXPECT_TRUE(object) << "no " << what << " from the class factory";
    return object;
}
inline ComRef<IInPlaceEffect> NewEffect() {
    return NewObject<IInPlaceEffect>(kClsidDistortionEffect, IID_IInPlaceEffect, "effect");
}
inline ComRef<IEffectPage> NewPage() {
    return NewObject<IEffectPage>(kClsidDistortionPage, IID_IEffectPage, "page");
}

// The object's other interface, by identity; fails the test when it is refused.
template <class T>
ComRef<T> Query(IUnknown* object, REFIID iid) {
    ComRef<T> face;
    const HRESULT hr = object->QueryInterface(iid, face.OutVoid());
    EXPECT_EQ(S_OK, hr) << "QueryInterface";
    return face;
}

inline ComRef<IDistortionParams> ParamsOf(IUnknown* effect) {
    return Query<IDistortionParams>(effect, IID_IDistortionParams);
}

// The count as it stands, read by AddRef and put back by Release.
inline ULONG CountOf(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// The effect's parameter block as SaveState gives it, and back in through LoadState.
inline EffectState SavedState(IInPlaceEffect* effect) {
    EffectState state{};
    EXPECT_EQ(1, effect->SaveState(&state, sizeof state)) << "SaveState";
    return state;
}
inline void LoadState(IInPlaceEffect* effect, const EffectState& state) {
    EXPECT_EQ(1, effect->LoadState(&state, sizeof state)) << "LoadState";
}

}  // namespace vemra::test
