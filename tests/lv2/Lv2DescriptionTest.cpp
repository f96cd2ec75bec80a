// The bundle's description as lilv reads it: the two plug-ins with their maintainer and
// licence, their ports with readable names, descriptions, groups, units and the editor's
// ranges, the bypass port, and the shipped presets, which hold the values of the shipped saved
// states.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "AliasPorts.h"
#include "ControlMapping.h"
#include "Lv2TestSupport.h"
#include "PluginPorts.h"
#include "PortValues.h"

namespace vemra::test {
namespace {

using NodePtr = std::unique_ptr<LilvNode, void (*)(LilvNode*)>;

// The pointer owns the node and frees it at the end of its scope, also when a failed ASSERT
// returns from the test early.
NodePtr Uri(const char* uri) { return NodePtr(Host().Uri(uri), lilv_node_free); }

// What one control port must declare. The rows of kControls stand in port order, since the test
// finds a row by the port's index. The three numbers are compared bit for bit, so 0.1f in a row
// must be the very float lilv reads from the description.
struct ExpectedControl {
    const char* symbol;
    const char* name;
    float deflt, minimum, maximum;
    const char* unit;   // null: none
    const char* group;  // null: none
    bool logarithmic;
};

// Names in words; the editor's ranges in the units shown (100 to 5900 Hz, 0.1 to 2, -96 to
// +24 dB with -120 dB for silence below, exponents 1 to 30); the parameter block's defaults.
const ExpectedControl kControls[lv2::kControlPorts] = {
    {"frequency", "Frequency", 100, 100, 5900, LV2_UNITS__hz, "split", true},
    {"width", "Width", 0.1f, 0.1f, 2, nullptr, "split", false},
    {"low_gain", "Low gain", 0, -120, 24, LV2_UNITS__db, "low", false},
    {"mid_gain", "Mid gain", 0, -120, 24, LV2_UNITS__db, "mid", false},
    {"high_gain", "High gain", 0, -120, 24, LV2_UNITS__db, "high", false},
    {"low_dist", "Low distortion", 1, 1, 30, nullptr, "low", false},
    {"mid_dist", "Mid distortion", 1, 1, 30, nullptr, "mid", false},
    {"high_dist", "High distortion", 1, 1, 30, nullptr, "high", false},
    {"out_gain", "Output gain", 0, -120, 24, LV2_UNITS__db, nullptr, false},
    {"enabled", "Enabled", 1, 0, 1, nullptr, nullptr, false},
};

// One value of `predicate` on the port, or null.
const LilvNode* OnlyValue(const LilvPlugin* plugin, const LilvPort* port, const LilvNode* predicate,
                          LilvNodes*& keep) {
    // The returned node belongs to the collection left in keep, so the caller frees keep with
    // lilv_nodes_free, and only after its last use of the node. keep is set even when the result
    // is null. Two values on a port give null just as none does, so a repeated statement fails a
    // check that expects one.
    keep = lilv_port_get_value(plugin, port, predicate);
    return lilv_nodes_size(keep) == 1 ? lilv_nodes_get_first(keep) : nullptr;
}

TEST(Lv2Description, PluginsAndTheirPorts) {
    const NodePtr distortion = Uri(LV2_CORE__DistortionPlugin);
    const NodePtr hardRt = Uri(LV2_CORE__hardRTCapable);
    const NodePtr logarithmic = Uri(LV2_PORT_PROPS__logarithmic);
    const NodePtr toggled = Uri(LV2_CORE__toggled);
    const NodePtr unit = Uri(LV2_UNITS__unit);
    const NodePtr group = Uri(LV2_PORT_GROUPS__group);
    const NodePtr comment = Uri("http://www.w3.org/2000/01/rdf-schema#comment");
    const NodePtr enabled = Uri(LV2_CORE__enabled);
    const NodePtr license = Uri("http://usefulinc.com/ns/doap#license");
    const NodePtr symbol = Uri(LV2_CORE__symbol);
    const NodePtr name = Uri(LV2_CORE__name);
    const NodePtr control = Uri(LV2_CORE__ControlPort), audio = Uri(LV2_CORE__AudioPort);
    const NodePtr input = Uri(LV2_CORE__InputPort), output = Uri(LV2_CORE__OutputPort);
    for (int channels : {1, 2}) {
        SCOPED_TRACE(PluginUri(channels));
        const LilvPlugin* plugin = Host().Find(PluginUri(channels));
        ASSERT_NE(nullptr, plugin);
        EXPECT_TRUE(lilv_plugin_verify(plugin));
        EXPECT_TRUE(lilv_node_equals(distortion.get(),
                                     lilv_plugin_class_get_uri(lilv_plugin_get_class(plugin))));
        // lilv hands over a new node here, which the test must free; the class and its URI in the
        // check above stay lilv's own.
        LilvNode* author = lilv_plugin_get_author_name(plugin);
        ASSERT_NE(nullptr, author);
        EXPECT_STREQ("the VemraKalidor authors", lilv_node_as_string(author));
        lilv_node_free(author);
        LilvNodes* licenses = lilv_plugin_get_value(plugin, license.get());
        ASSERT_EQ(1u, lilv_nodes_size(licenses));
        EXPECT_STREQ("http://opensource.org/licenses/isc",
                     lilv_node_as_uri(lilv_nodes_get_first(licenses)));
        lilv_nodes_free(licenses);
        // With this list empty and hardRTCapable still reported below, the plug-in can only be
        // naming that feature as an optional one.
        LilvNodes* required = lilv_plugin_get_required_features(plugin);
        EXPECT_EQ(0u, lilv_nodes_size(required)) << "a host needs to offer nothing";
        lilv_nodes_free(required);
        EXPECT_TRUE(lilv_plugin_has_feature(plugin, hardRt.get()));
        // The anti-aliasing settings report their latency (Lv2AliasTest.cpp).
        EXPECT_TRUE(lilv_plugin_has_latency(plugin));
        EXPECT_EQ(lv2::LatencyPort(channels), lilv_plugin_get_latency_port_index(plugin));
        ASSERT_EQ(lv2::AllPortCount(channels), lilv_plugin_get_num_ports(plugin));
        // A host can find the bypass by its designation, whatever its symbol or place. The lookup
        // goes the same way and must lead to the index that the plug-in's code uses.
        const LilvPort* bypass =
            lilv_plugin_get_port_by_designation(plugin, input.get(), enabled.get());
        ASSERT_NE(nullptr, bypass);
        EXPECT_EQ(lv2::kEnabledPort, lilv_port_get_index(plugin, bypass));

        for (std::uint32_t i = 0; i < lv2::kControlPorts; ++i) {
            const ExpectedControl& e = kControls[i];
            SCOPED_TRACE(e.symbol);
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            EXPECT_STREQ(e.symbol, lilv_node_as_string(lilv_port_get_symbol(plugin, port)));
            // The name comes as a new node to free, unlike the symbol above, which belongs to the
            // port and must not be freed.
            LilvNode* portName = lilv_port_get_name(plugin, port);
            EXPECT_STREQ(e.name, lilv_node_as_string(portName));
            lilv_node_free(portName);
            EXPECT_TRUE(lilv_port_is_a(plugin, port, control.get()));
            EXPECT_TRUE(lilv_port_is_a(plugin, port, input.get()));
            LilvNode *deflt, *minimum, *maximum;
            // lilv allocates a node for each of the three values, hence the loop that frees them
            // once they are compared.
            lilv_port_get_range(plugin, port, &deflt, &minimum, &maximum);
            EXPECT_BITS(e.deflt, lilv_node_as_float(deflt));
            EXPECT_BITS(e.minimum, lilv_node_as_float(minimum));
            EXPECT_BITS(e.maximum, lilv_node_as_float(maximum));
            for (LilvNode* n : {deflt, minimum, maximum}) lilv_node_free(n);
            EXPECT_EQ(e.logarithmic, lilv_port_has_property(plugin, port, logarithmic.get()));
            // The comparison works both ways: the property must be present on the bypass port and
            // absent from the other control ports.
            EXPECT_EQ(i == lv2::kEnabledPort, lilv_port_has_property(plugin, port, toggled.get()));
            LilvNodes* keep;
            const LilvNode* u = OnlyValue(plugin, port, unit.get(), keep);
            // EXPECT_STREQ takes two null pointers as equal, so a port without a unit passes where
            // the table has null, and a missing unit fails where the table names one.
            EXPECT_STREQ(e.unit, u ? lilv_node_as_uri(u) : nullptr);
            lilv_nodes_free(keep);
            const LilvNode* description = OnlyValue(plugin, port, comment.get(), keep);
            ASSERT_NE(nullptr, description);
            // The wording is left free; the length only rules out an empty or token description.
            EXPECT_GT(std::strlen(lilv_node_as_string(description)), 20u);
            lilv_nodes_free(keep);
            const LilvNode* g = OnlyValue(plugin, port, group.get(), keep);
            if (e.group) {
                ASSERT_NE(nullptr, g);
                // A group's URI is the prefix followed by its short name, so for the low gain it
                // ends in "low". The std::string on the left makes this a comparison of text and
                // not of pointers.
                EXPECT_EQ(std::string(lv2::kGroupUriPrefix) + e.group, lilv_node_as_uri(g));
                // The group has a symbol and a name of its own.
                LilvNode* groupSymbol = lilv_world_get(Host().world(), g, symbol.get(), nullptr);
                LilvNode* groupName = lilv_world_get(Host().world(), g, name.get(), nullptr);
                ASSERT_NE(nullptr, groupSymbol);
                ASSERT_NE(nullptr, groupName);
                EXPECT_STREQ(e.group, lilv_node_as_string(groupSymbol));
                lilv_node_free(groupSymbol);
                lilv_node_free(groupName);
            } else {
                EXPECT_EQ(nullptr, g);
            }
            lilv_nodes_free(keep);
        }
        for (std::uint32_t c = 0; c < std::uint32_t(channels); ++c) {
            const LilvPort* in = lilv_plugin_get_port_by_index(plugin, lv2::AudioInPort(c));
            // An output's index depends on the channel count as well as on the channel, while an
            // input's depends on the channel alone.
            const LilvPort* out =
                lilv_plugin_get_port_by_index(plugin, lv2::AudioOutPort(channels, c));
            EXPECT_TRUE(lilv_port_is_a(plugin, in, audio.get()) &&
                        lilv_port_is_a(plugin, in, input.get()));
            EXPECT_TRUE(lilv_port_is_a(plugin, out, audio.get()) &&
                        lilv_port_is_a(plugin, out, output.get()));
        }
    }
}

// The ranges are the editor's: its sliders' extremes, the gains' in decibels (a half of the
// step), where -96 dB is the quietest step and -120 dB lies below for silence.
TEST(Lv2Description, RangesAreTheEditors) {
    // row.Parameter indexes the port table and the parameter fields alike, so this relies on the
    // first control ports standing in the order of the parameters.
    for (const SliderRow& row : kSliders) {
        const lv2::ControlPortInfo& port = lv2::kControlPortInfo[row.Parameter];
        SCOPED_TRACE(port.symbol);
        // Either end of a slider may give the larger value, so the pair is put in order with min
        // and max before each comparison.
        const float a = ReadSlider(row.Rule, row.Minimum).Value,
                    b = ReadSlider(row.Rule, row.Maximum).Value;
        if (lv2::IsDecibelPort(std::uint32_t(row.Parameter))) {
            // A gain port holds decibels while the slider gives the parameter, so the port's limit
            // is converted first and the two are compared as parameters.
            EXPECT_BITS(std::max(a, b),
                        lv2::ParameterOfPort(std::uint32_t(row.Parameter), port.maximum));
            EXPECT_BITS(std::min(a, b), lv2::ParameterOfPort(std::uint32_t(row.Parameter), -96.0f));
            // The lowest port value must give exactly zero. The plain decibel formula would give
            // 10 to the power of -120/20, which is 0.000001 and not silence, so the conversion has
            // to treat this end as a case of its own.
            EXPECT_BITS(0.0f, lv2::ParameterOfPort(std::uint32_t(row.Parameter), port.minimum));
        } else {
            EXPECT_BITS(std::min(a, b), port.minimum);
            EXPECT_BITS(std::max(a, b), port.maximum);
        }
        // The default is compared as a parameter too: the port's default, once converted, must be
        // the value a fresh state holds.
        EXPECT_BITS(DefaultEffectState().*kEffectParameterFields[row.Parameter],
                    lv2::ParameterOfPort(std::uint32_t(row.Parameter), port.deflt));
    }
}

// The parameters a host sets when it applies the preset: its port values, each through its port.
std::vector<float> PresetParameters(LilvWorld* world, const LilvNode* preset) {
    // A preset that lilv cannot turn into a state gives an empty vector, which the caller's check
    // on the size catches before it indexes the values.
    LilvState* state = lilv_state_new_from_world(world, Host().map(), preset);
    if (!state) return {};
    // NaN marks a parameter the preset has not set. Were the vector filled with zeros, a missing
    // port could pass for a saved value of zero.
    std::vector<float> values(lv2::kParameterPorts, std::nanf(""));
    // The lambda captures nothing, so that it converts to the plain function pointer lilv calls;
    // the vector reaches it through data instead.
    const auto take = [](const char* symbol, void* data, const void* value, std::uint32_t size,
                         std::uint32_t) {
        auto& v = *static_cast<std::vector<float>*>(data);
        const int port = lv2::ControlPortIndex(symbol);
        // An unknown symbol gives a negative index, and the enabled port lies just past the
        // parameters; both are passed over. So is a value that is not four bytes long, as the copy
        // below reads exactly one float.
        if (port >= 0 && port < int(lv2::kParameterPorts) && size == 4) {
            float f;
            std::memcpy(&f, value, 4);
            v[std::size_t(port)] = lv2::ParameterOfPort(std::uint32_t(port), f);
        }
    };
    // The callback runs during this call, once for each port value in the state, so values is
    // complete when it returns.
    lilv_state_emit_port_values(state, take, &values);
    lilv_state_free(state);
    return values;
}

// The shipped presets' names, as the bundle holds them (presets/NAME.ttl and NAME.state).
const char* const kPresetNames[] = {"clean",     "warm",        "crunch",   "fuzz",
                                    "bass-grit", "treble-bite", "telephone"};

// Each plug-in lists the presets, and a host that applies one sets the nine values of the saved
// state shipped beside it, bit for bit.
TEST(Lv2Description, PresetsHoldTheShippedStates) {
    const NodePtr presetClass = Uri(LV2_PRESETS__Preset);
    for (int channels : {1, 2}) {
        const LilvPlugin* plugin = Host().Find(PluginUri(channels));
        ASSERT_NE(nullptr, plugin);
        LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass.get());
        // The count catches a preset listed in the bundle but absent from kPresetNames, which the
        // loop below would not visit.
        EXPECT_EQ(std::size(kPresetNames), lilv_nodes_size(presets));
        lilv_nodes_free(presets);
        for (const char* name : kPresetNames) {
            SCOPED_TRACE(std::string(name) + ", " + PluginUri(channels));
            std::ifstream file(std::string(VEMRA_LV2_BUNDLE "/presets/") + name + ".state",
                               std::ios::binary);
            // The empty braces make the end iterator. A file that did not open gives an empty
            // string, which LoadEffectState refuses for its size, so the test stops there.
            const std::string bytes{std::istreambuf_iterator<char>(file), {}};
            EffectState state{};
            ASSERT_TRUE(LoadEffectState(state, bytes.data(), bytes.size()));
            const NodePtr uri = Uri((std::string(lv2::kPresetUriPrefix) + name).c_str());
            // The preset's own data must be in the world before a state can be built from its URI,
            // so this comes ahead of PresetParameters.
            lilv_world_load_resource(Host().world(), uri.get());
            const std::vector<float> values = PresetParameters(Host().world(), uri.get());
            ASSERT_EQ(std::size_t(lv2::kParameterPorts), values.size());
            // Both sides are parameters by now: the saved field as loaded, and the preset's port
            // value after its conversion. For a gain this shows that the decibels written in the
            // preset convert back to the saved float without losing a bit.
            for (std::uint32_t i = 0; i < lv2::kParameterPorts; ++i)
                EXPECT_BITS(state.*kEffectParameterFields[i], values[i])
                    << kEffectParameterNames[i];
        }
    }
}

}  // namespace
}  // namespace vemra::test
