#include "EffectTestSupport.h"

#include <gtest/gtest.h>

namespace vemra::test {

const PluginLoader& Plugin() {
    static PluginLoader plugin;  // freed at exit, after every test has released its objects
    return plugin;
}

ComRef<IInPlaceEffect> NewEffect() {
    const PluginLoader& plugin = Plugin();
    EXPECT_TRUE(plugin.Loaded()) << plugin.Describe();
    ComRef<IInPlaceEffect> effect = plugin.Create<IInPlaceEffect>(kClsidDistortionEffect, IID_IInPlaceEffect);
    EXPECT_TRUE(effect) << "no effect from the class factory";
    return effect;
}

}  // namespace vemra::test
