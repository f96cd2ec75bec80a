// The bundle's description as lilv reads it: the two plug-ins, their ports with the parameter
// block's symbols and defaults and the editor's ranges, and the shipped presets, which hold
// the values of the shipped saved states.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "Lv2TestSupport.h"
#include "PluginPorts.h"

namespace vemra::test {
namespace {

using NodePtr = std::unique_ptr<LilvNode, void (*)(LilvNode*)>;

NodePtr Uri(const char* uri) { return NodePtr(Host().Uri(uri), lilv_node_free); }

struct ExpectedControl {
    const char* symbol;
    float deflt, minimum, maximum;
    const char* unit;  // null: none
    bool logarithmic;
};

// The editor's extremes: 100 to 5900 Hz, 0.1 to 2, half-decibel steps -192 to 48 (10^-4.8 to
// 10^1.2, as floats), whole exponents 1 to 30.
const ExpectedControl kControls[9] = {
    {"Frequency", 100, 100, 5900, LV2_UNITS__hz, false},
    {"QWidth", 0.1f, 0.1f, 2, nullptr, false},
    {"LowGain", 1, 1.58489319e-05f, 15.8489323f, LV2_UNITS__coef, true},
    {"MidGain", 1, 1.58489319e-05f, 15.8489323f, LV2_UNITS__coef, true},
    {"HighGain", 1, 1.58489319e-05f, 15.8489323f, LV2_UNITS__coef, true},
    {"LowDist", 1, 1, 30, nullptr, false},
    {"MidDist", 1, 1, 30, nullptr, false},
    {"HighDist", 1, 1, 30, nullptr, false},
    {"OutGain", 1, 1.58489319e-05f, 15.8489323f, LV2_UNITS__coef, true},
};

TEST(Lv2Description, PluginsAndTheirPorts) {
    const NodePtr distortion = Uri(LV2_CORE__DistortionPlugin);
    const NodePtr hardRt = Uri(LV2_CORE__hardRTCapable);
    const NodePtr logarithmic = Uri(LV2_PORT_PROPS__logarithmic);
    const NodePtr unit = Uri(LV2_UNITS__unit);
    const NodePtr control = Uri(LV2_CORE__ControlPort), audio = Uri(LV2_CORE__AudioPort);
    const NodePtr input = Uri(LV2_CORE__InputPort), output = Uri(LV2_CORE__OutputPort);
    for (int channels : {1, 2}) {
        SCOPED_TRACE(PluginUri(channels));
        const LilvPlugin* plugin = Host().Find(PluginUri(channels));
        ASSERT_NE(nullptr, plugin);
        EXPECT_TRUE(lilv_plugin_verify(plugin));
        EXPECT_TRUE(lilv_node_equals(distortion.get(),
                                     lilv_plugin_class_get_uri(lilv_plugin_get_class(plugin))));
        LilvNodes* required = lilv_plugin_get_required_features(plugin);
        EXPECT_EQ(0u, lilv_nodes_size(required)) << "a host needs to offer nothing";
        lilv_nodes_free(required);
        EXPECT_TRUE(lilv_plugin_has_feature(plugin, hardRt.get()));
        ASSERT_EQ(lv2::PortCount(channels), lilv_plugin_get_num_ports(plugin));

        for (std::uint32_t i = 0; i < 9; ++i) {
            const ExpectedControl& e = kControls[i];
            SCOPED_TRACE(e.symbol);
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            EXPECT_STREQ(e.symbol, lilv_node_as_string(lilv_port_get_symbol(plugin, port)));
            LilvNode* name = lilv_port_get_name(plugin, port);
            EXPECT_STREQ(e.symbol, lilv_node_as_string(name));
            lilv_node_free(name);
            EXPECT_TRUE(lilv_port_is_a(plugin, port, control.get()));
            EXPECT_TRUE(lilv_port_is_a(plugin, port, input.get()));
            LilvNode *deflt, *minimum, *maximum;
            lilv_port_get_range(plugin, port, &deflt, &minimum, &maximum);
            EXPECT_BITS(e.deflt, lilv_node_as_float(deflt));
            EXPECT_BITS(e.minimum, lilv_node_as_float(minimum));
            EXPECT_BITS(e.maximum, lilv_node_as_float(maximum));
            for (LilvNode* n : {deflt, minimum, maximum}) lilv_node_free(n);
            EXPECT_EQ(e.logarithmic, lilv_port_has_property(plugin, port, logarithmic.get()));
            LilvNodes* units = lilv_port_get_value(plugin, port, unit.get());
            if (e.unit) {
                ASSERT_EQ(1u, lilv_nodes_size(units));
                EXPECT_STREQ(e.unit, lilv_node_as_uri(lilv_nodes_get_first(units)));
            } else {
                EXPECT_EQ(0u, lilv_nodes_size(units));
            }
            lilv_nodes_free(units);
        }
        for (std::uint32_t c = 0; c < std::uint32_t(channels); ++c) {
            const LilvPort* in = lilv_plugin_get_port_by_index(plugin, lv2::AudioInPort(c));
            const LilvPort* out = lilv_plugin_get_port_by_index(plugin, lv2::AudioOutPort(channels, c));
            EXPECT_TRUE(lilv_port_is_a(plugin, in, audio.get()) && lilv_port_is_a(plugin, in, input.get()));
            EXPECT_TRUE(lilv_port_is_a(plugin, out, audio.get()) && lilv_port_is_a(plugin, out, output.get()));
        }
    }
}

std::vector<float> PresetValues(const LilvNode* preset) {
    LilvState* state = lilv_state_new_from_world(Host().world(), Host().map(), preset);
    if (!state) return {};
    std::vector<float> values(9, std::nanf(""));
    const auto take = [](const char* symbol, void* data, const void* value, std::uint32_t size,
                         std::uint32_t) {
        auto& v = *static_cast<std::vector<float>*>(data);
        for (int i = 0; i < 9; ++i)
            if (std::strcmp(symbol, kEffectParameterNames[i]) == 0 && size == 4)
                std::memcpy(&v[i], value, 4);
    };
    lilv_state_emit_port_values(state, take, &values);
    lilv_state_free(state);
    return values;
}

// Each plug-in lists the three presets, and a host that applies one sets the nine values of
// the saved state shipped beside it, bit for bit.
TEST(Lv2Description, PresetsHoldTheShippedStates) {
    const NodePtr presetClass = Uri(LV2_PRESETS__Preset);
    const char* const names[] = {"clean", "crunch", "fuzz"};
    for (int channels : {1, 2}) {
        const LilvPlugin* plugin = Host().Find(PluginUri(channels));
        ASSERT_NE(nullptr, plugin);
        LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass.get());
        EXPECT_EQ(3u, lilv_nodes_size(presets));
        lilv_nodes_free(presets);
        for (const char* name : names) {
            SCOPED_TRACE(std::string(name) + ", " + PluginUri(channels));
            std::ifstream file(std::string(VEMRA_LV2_BUNDLE "/presets/") + name + ".state",
                               std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(file), {}};
            EffectState state{};
            ASSERT_TRUE(LoadEffectState(state, bytes.data(), bytes.size()));
            const NodePtr uri = Uri((std::string(lv2::kPresetUriPrefix) + name).c_str());
            lilv_world_load_resource(Host().world(), uri.get());
            const std::vector<float> values = PresetValues(uri.get());
            ASSERT_EQ(9u, values.size());
            for (int i = 0; i < 9; ++i) EXPECT_BITS(RecordValues(state)[i], values[i]) << kEffectParameterNames[i];
        }
    }
}

}  // namespace
}  // namespace vemra::test
