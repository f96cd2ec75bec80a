// A fixture that holds the DLL loaded for a whole suite, as a host does.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "ModuleTestSupport.h"

class LoadedPlugin : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plugin_ = std::make_unique<PluginLoader>(); }
    static void TearDownTestSuite() { plugin_.reset(); }
    void SetUp() override { ASSERT_TRUE(plugin_->Loaded()) << plugin_->Describe(); }

    static HMODULE Module() { return plugin_->Module(); }
    static const PluginLoader& Plugin() { return *plugin_; }

private:
    static inline std::unique_ptr<PluginLoader> plugin_;
};
