/*
 * Hosts LV2 plug-ins through lilv: LilvHost loads the bundles and builds the feature lists passed
 * at instantiation, and PluginInstance creates one plug-in and gives its ports memory. Control
 * ports and those of other kinds are connected to the instance's own storage in its constructor,
 * but audio ports stay unconnected until ConnectAudio, which has to come before the first run. The
 * features point back into the LilvHost, and the plug-in descriptions belong to its world, so the
 * host must stay in place and outlive its instances.
 */
#include "LilvHost.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vemra::lv2 {

namespace {

LV2_URID MapUri(LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<LilvHost*>(handle)->Map(uri);
}

int LogPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...);

// A message longer than 1023 characters is stored cut short, while the result is still the full
// length, as with vsnprintf.
int LogVprintf(LV2_Log_Handle handle, LV2_URID, const char* format, va_list args) {
    char text[1024];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    static_cast<LilvHost*>(handle)->messages.push_back(text);
    return n;
}

int LogPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = LogVprintf(handle, type, format, args);
    va_end(args);
    return n;
}

// Scratch for a port that is neither audio nor control: big enough for any block the host
// runs, as floats or as an atom sequence.
constexpr std::size_t kScratchFloats = 8192;

}  // namespace

// The given bundles are loaded first, then the installed ones that lilv finds on its search path.
LilvHost::LilvHost(const std::vector<std::string>& firstBundles) : world_(lilv_world_new()) {
    for (const std::string& dir : firstBundles) {
        // lilv wants a bundle's URI to end in a slash, hence the one added to the directory.
        LilvNode* bundle = lilv_new_file_uri(world_, nullptr, (dir + "/").c_str());
        lilv_world_load_bundle(world_, bundle);
        lilv_node_free(bundle);
    }
    lilv_world_load_all(world_);
    map_ = {this, MapUri};
    // The inverse of Map: id 1 is names_[0], and 0 or an id not yet handed out gives null.
    unmap_ = {this, [](LV2_URID_Unmap_Handle handle, LV2_URID id) -> const char* {
                  const auto& names = static_cast<LilvHost*>(handle)->names_;
                  return id >= 1 && id <= names.size() ? names[id - 1].c_str() : nullptr;
              }};
    log_ = {this, LogPrintf, LogVprintf};
    // The option holds the address of maxBlock_, not a copy, so a plug-in reads the value current
    // at its instantiation. The entry with key 0 ends the list; Map never gives 0 for a real key.
    options_ = {
        {LV2_OPTIONS_INSTANCE, 0, Map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t),
         Map(LV2_ATOM__Int), &maxBlock_},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    featureList_ = {{LV2_URID__map, &map_},
                    {LV2_URID__unmap, &unmap_},
                    {LV2_LOG__log, &log_},
                    {LV2_OPTIONS__options, options_.data()},
                    {LV2_BUF_SIZE__boundedBlockLength, nullptr}};
    // Both lists point into featureList_, which must not be resized from here on. The second omits
    // the options and the bounded-block promise, so a plug-in given it learns no longest block:
    // HostMaxBlock then returns 0 and DistortionInstance falls back to chunks of 1024 frames.
    for (const LV2_Feature& f : featureList_) {
        features_.push_back(&f);
        if (std::strcmp(f.URI, LV2_OPTIONS__options) != 0 &&
            std::strcmp(f.URI, LV2_BUF_SIZE__boundedBlockLength) != 0)
            unboundedFeatures_.push_back(&f);
    }
    // LV2 feature arrays end with a null pointer.
    features_.push_back(nullptr);
    unboundedFeatures_.push_back(nullptr);
}

LilvHost::~LilvHost() { lilv_world_free(world_); }

LilvNode* LilvHost::Uri(const std::string& uri) const { return lilv_new_uri(world_, uri.c_str()); }

// Null if no loaded plug-in has this URI. The result belongs to the world and is not to be freed.
const LilvPlugin* LilvHost::Find(const std::string& uri) const {
    LilvNode* node = Uri(uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
    lilv_node_free(node);
    return plugin;
}

// Ids count up from 1 in order of first request: the first URI gets 1, the next new one 2, and
// asking again for the first returns 1.
LV2_URID LilvHost::Map(const std::string& uri) {
    const auto it = ids_.find(uri);
    if (it != ids_.end()) return it->second;
    names_.push_back(uri);
    return ids_[uri] = LV2_URID(names_.size());
}

// With a null plug-in or a failed instantiation, instance_ stays null and the port lists stay
// empty, so SetControl returns false and ConnectAudio does nothing.
PluginInstance::PluginInstance(LilvHost& host, const LilvPlugin* plugin, double rate,
                               bool boundedBlocks) {
    if (!plugin) return;
    instance_ = lilv_plugin_instantiate(plugin, rate, host.features(boundedBlocks));
    if (!instance_) return;

    LilvNode* audio = host.Uri(LV2_CORE__AudioPort);
    LilvNode* control = host.Uri(LV2_CORE__ControlPort);
    LilvNode* input = host.Uri(LV2_CORE__InputPort);
    LilvNode* atom = host.Uri(LV2_ATOM__AtomPort);
    const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
    // Sized once, before any port is connected: the plug-in keeps pointers into values_ and
    // scratch_, which a later resize would leave dangling.
    values_.assign(ports, 0.0f);
    std::vector<float> minimum(ports), maximum(ports), deflt(ports);
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), deflt.data());
    scratch_.assign(std::size_t(ports) * kScratchFloats, 0.0f);
    for (std::uint32_t i = 0; i < ports; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        const bool isInput = lilv_port_is_a(plugin, port, input);
        if (lilv_port_is_a(plugin, port, audio)) {
            (isInput ? audioIn_ : audioOut_).push_back(i);
        } else if (lilv_port_is_a(plugin, port, control)) {
            // lilv reports a missing range value as NaN, so a port without a default starts at its
            // minimum, or at 0 if it has neither.
            const float start =
                std::isnan(deflt[i]) ? (std::isnan(minimum[i]) ? 0 : minimum[i]) : deflt[i];
            values_[i] = start;
            // Output controls are connected too, but are not listed, so SetControl cannot reach
            // them.
            if (isInput)
                controls_.push_back({i, lilv_node_as_string(lilv_port_get_symbol(plugin, port)),
                                     minimum[i], maximum[i], deflt[i]});
            lilv_instance_connect_port(instance_, i, &values_[i]);
        } else {
            float* buffer = &scratch_[std::size_t(i) * kScratchFloats];
            if (lilv_port_is_a(plugin, port, atom)) {
                // An empty sequence in; room for one out.
                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(buffer);
                sequence->atom.type = host.Map(LV2_ATOM__Sequence);
                // An input's size covers the body header alone, meaning no events; an output's
                // states its capacity after the atom header, 32768 - 8 = 32760 bytes.
                sequence->atom.size = isInput ? sizeof(LV2_Atom_Sequence_Body)
                                              : kScratchFloats * sizeof(float) - sizeof(LV2_Atom);
            }
            lilv_instance_connect_port(instance_, i, buffer);
        }
    }
    for (LilvNode* n : {audio, control, input, atom}) lilv_node_free(n);
}

PluginInstance::~PluginInstance() {
    if (instance_) lilv_instance_free(instance_);
}

// The port is already connected to this value, so the next run sees it. It is stored as given,
// without clamping to the port's range; an unknown symbol changes nothing and returns false.
bool PluginInstance::SetControl(const std::string& symbol, float value) {
    for (const ControlPort& c : controls_) {
        if (c.symbol == symbol) {
            values_[c.index] = value;
            return true;
        }
    }
    return false;
}

// Buffers are matched to audio ports in order of port index, and each array must hold a pointer
// for every audio port of its direction.
void PluginInstance::ConnectAudio(const float* const* inputs, float* const* outputs) {
    for (std::size_t i = 0; i < audioIn_.size(); ++i)
        lilv_instance_connect_port(instance_, audioIn_[i], const_cast<float*>(inputs[i]));
    for (std::size_t i = 0; i < audioOut_.size(); ++i)
        lilv_instance_connect_port(instance_, audioOut_[i], outputs[i]);
}

}  // namespace vemra::lv2
