// The LV2 plug-ins' shared object: the two descriptors, stereo and mono, over DistortionInstance.
// Every entry the host calls runs in the core's fixed floating-point environment, so that a host
// trapping exceptions gets none from us, whatever rate or values it passes, and its own state
// back as it was.
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/core/lv2_util.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstring>

#include "DistortionInstance.h"
#include "FixedFloatingPoint.h"
#include "PluginPorts.h"

namespace {

using namespace vemra;
using lv2::DistortionInstance;

std::uint16_t Channels(const LV2_Descriptor* descriptor) {
    return std::strcmp(descriptor->URI, lv2::kMonoUri) == 0 ? 1 : 2;
}

// Any whole rate: the stream header holds the rate as a 32-bit count, and the filter is held
// stable at every one (FilterStability.h).
bool IsAcceptedRate(double rate) {
    return rate >= 1.0 && rate <= 4294967295.0 && rate == std::floor(rate);
}

// The longest block the host says it will run, where it says so; else 0.
std::uint32_t HostMaxBlock(const LV2_Options_Option* options, LV2_URID_Map* map) {
    if (!options || !map) return 0;
    const LV2_URID key = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID type = map->map(map->handle, LV2_ATOM__Int);
    for (const LV2_Options_Option* o = options; o->key; ++o)
        if (o->key == key && o->type == type && o->size == sizeof(std::int32_t) && o->value) {
            std::int32_t frames;
            std::memcpy(&frames, o->value, sizeof frames);
            return frames > 0 ? std::uint32_t(frames) : 0;
        }
    return 0;
}

// [instantiation thread] Null for a refused rate, with the reason in the host's log where it
// offers one, or where no memory can be had.
VEMRA_FIXED_FP_WORK LV2_Handle InstantiateFixed(const LV2_Descriptor* descriptor, double rate,
                                                const LV2_Feature* const* features) {
    LV2_URID_Map* map = nullptr;
    LV2_Log_Log* log = nullptr;
    const LV2_Options_Option* options = nullptr;
    lv2_features_query(features, LV2_URID__map, &map, false, LV2_LOG__log, &log, false,
                       LV2_OPTIONS__options, &options, false, nullptr);
    if (!IsAcceptedRate(rate)) {
        if (map && log) {
            LV2_Log_Logger logger;
            lv2_log_logger_init(&logger, map, log);
            lv2_log_error(&logger,
                          "VemraKalidor: sample rate %.17g refused: it takes whole rates from 1 "
                          "to 4294967295 Hz\n",
                          rate);
        }
        return nullptr;
    }
    std::unique_ptr<DistortionInstance> self = DistortionInstance::Create(
        Channels(descriptor), std::uint32_t(rate), HostMaxBlock(options, map));
    return self.release();
}

// [audio thread] Ports are connected before `run` and may be reconnected between runs.
VEMRA_FIXED_FP_WORK void ConnectPortFixed(LV2_Handle handle, std::uint32_t port, void* data) {
    static_cast<DistortionInstance*>(handle)->Connect(port, data);
}

// [instantiation thread] A new stream.
VEMRA_FIXED_FP_WORK void ActivateFixed(LV2_Handle handle) {
    static_cast<DistortionInstance*>(handle)->Activate();
}

// [audio thread] Allocates nothing, locks nothing; any block size, 0 included.
VEMRA_FIXED_FP_WORK void RunFixed(LV2_Handle handle, std::uint32_t frames) {
    static_cast<DistortionInstance*>(handle)->Run(frames);
}

// [instantiation thread]
VEMRA_FIXED_FP_WORK void DeactivateFixed(LV2_Handle) {}

// [instantiation thread]
VEMRA_FIXED_FP_WORK void CleanupFixed(LV2_Handle handle) {
    delete static_cast<DistortionInstance*>(handle);
}

// [any thread] No extension.
VEMRA_FIXED_FP_WORK const void* ExtensionDataFixed(const char*) { return nullptr; }

// The entries as the host calls them, each in the fixed environment.
LV2_Handle Instantiate(const LV2_Descriptor* descriptor, double rate, const char*,
                       const LV2_Feature* const* features) {
    return InFixedFloatingPoint(InstantiateFixed, descriptor, rate, features);
}
void ConnectPort(LV2_Handle handle, std::uint32_t port, void* data) {
    InFixedFloatingPoint(ConnectPortFixed, handle, port, data);
}
void Activate(LV2_Handle handle) { InFixedFloatingPoint(ActivateFixed, handle); }
void Run(LV2_Handle handle, std::uint32_t frames) {
    InFixedFloatingPoint(RunFixed, handle, frames);
}
void Deactivate(LV2_Handle handle) { InFixedFloatingPoint(DeactivateFixed, handle); }
void Cleanup(LV2_Handle handle) { InFixedFloatingPoint(CleanupFixed, handle); }
const void* ExtensionData(const char* uri) { return InFixedFloatingPoint(ExtensionDataFixed, uri); }

const LV2_Descriptor kDescriptors[] = {
    {lv2::kStereoUri, Instantiate, ConnectPort, Activate, Run, Deactivate, Cleanup, ExtensionData},
    {lv2::kMonoUri, Instantiate, ConnectPort, Activate, Run, Deactivate, Cleanup, ExtensionData},
};

}  // namespace

// The shared object's one exported symbol.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index < sizeof kDescriptors / sizeof kDescriptors[0] ? &kDescriptors[index] : nullptr;
}
