// The DLL loaded once for a whole test program, and a fresh effect from it: what the effect and
// editor tests share on top of PluginLoader.
#pragma once

#include <gtest/gtest.h>

#include "HostFramework.h"
#include "PluginLoader.h"

namespace vemra::test {

// The DLL, loaded once for the whole test program.
inline const PluginLoader& Plugin() {
    static PluginLoader plugin;  // freed at exit, after every test has released its objects
    return plugin;
}

// A new effect through the DLL's class factory, held by the one reference that the factory's
// QueryInterface counted.
inline ComRef<IInPlaceEffect> NewEffect() {
    const PluginLoader& plugin = Plugin();
    EXPECT_TRUE(plugin.Loaded()) << plugin.Describe();
    ComRef<IInPlaceEffect> effect =
        plugin.Create<IInPlaceEffect>(kClsidDistortionEffect, IID_IInPlaceEffect);
    EXPECT_TRUE(effect) << "no effect from the class factory";
    return effect;
}

}  // namespace vemra::test
