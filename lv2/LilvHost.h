// A small LV2 host over lilv, for the tests and the peer benchmark: a world with the plug-ins of
// LV2_PATH (or lilv's default places), and instances whose every port is connected: audio to
// the caller's buffers, control inputs to values that start at the port's default, anything
// else to a scratch buffer. It offers the features hosts commonly do: URID map and unmap, the
// log (whose messages it keeps) and a bounded block length.
#pragma once

#include <lilv/lilv.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vemra::lv2 {

class LilvHost {
public:
    // Every bundle of LV2_PATH, after these bundle folders (lv2core's own, which names
    // the plug-in classes, say, when LV2_PATH leaves them out).
    explicit LilvHost(const std::vector<std::string>& firstBundles = {});
    ~LilvHost();
    LilvHost(const LilvHost&) = delete;
    LilvHost& operator=(const LilvHost&) = delete;

    LilvWorld* world() const { return world_; }
    const LilvPlugin* Find(const std::string& uri) const;  // null when not installed
    LilvNode* Uri(const std::string& uri) const;           // to be freed with lilv_node_free

    LV2_URID Map(const std::string& uri);
    LV2_URID_Map* map() { return &map_; }
    // What it offers a plug-in; without `boundedBlocks`, no block length (as some hosts offer).
    const LV2_Feature* const* features(bool boundedBlocks = true) const {
        return boundedBlocks ? features_.data() : unboundedFeatures_.data();
    }
    std::int32_t maxBlock() const { return maxBlock_; }

    // What plug-ins wrote through the log, one entry per message.
    std::vector<std::string> messages;

private:
    LilvWorld* world_;
    std::map<std::string, LV2_URID> ids_;
    std::vector<std::string> names_;
    LV2_URID_Map map_;
    LV2_URID_Unmap unmap_;
    LV2_Log_Log log_;
    std::int32_t maxBlock_ = 4096;
    std::vector<LV2_Options_Option> options_;
    std::vector<LV2_Feature> featureList_;
    std::vector<const LV2_Feature*> features_, unboundedFeatures_;
};

struct ControlPort {
    std::uint32_t index;
    std::string symbol;
    float minimum, maximum, deflt;  // NaN where the description gives none
};

class PluginInstance {
public:
    // Null instance() when the plug-in refuses the rate or cannot be loaded. Offers the host's
    // features, with or without its block length.
    PluginInstance(LilvHost& host, const LilvPlugin* plugin, double rate,
                   bool boundedBlocks = true);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    LilvInstance* instance() const { return instance_; }
    const std::vector<ControlPort>& controls() const { return controls_; }
    std::size_t audioInputs() const { return audioIn_.size(); }
    std::size_t audioOutputs() const { return audioOut_.size(); }

    // Sets the control input of that symbol; false if there is none.
    bool SetControl(const std::string& symbol, float value);
    void ConnectAudio(const float* const* inputs, float* const* outputs);

    void Activate() { lilv_instance_activate(instance_); }
    void Run(std::uint32_t frames) { lilv_instance_run(instance_, frames); }

private:
    LilvInstance* instance_ = nullptr;
    std::vector<ControlPort> controls_;
    std::vector<float> values_;  // one per port, the control inputs' values
    std::vector<std::uint32_t> audioIn_, audioOut_;
    std::vector<float> scratch_;
};

}  // namespace vemra::lv2
