// The LV2 plug-ins, stereo and mono, on the same processing core as the DLL. The host owns the
// nine control values (it saves and restores them itself); an instance keeps only the stream
// format, the filter memory and the core's derived settings. `run` reads the controls once; mono
// moves the input to the output and processes it there, stereo goes through an interleaved
// chunk, so ports that share memory in any way give separate buffers' bits (PortOverlap.h).
// Every entry the host calls runs in the core's
// fixed floating-point environment, so that a host trapping exceptions gets none from us,
// whatever rate or values it passes, and its own state back as it was.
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
#include <memory>
#include <new>

#include "DistortionKernel.h"
#include "EffectState.h"
#include "FixedFloatingPoint.h"
#include "PluginPorts.h"
#include "PortOverlap.h"
#include "StreamFormat.h"

namespace {

using namespace vemra;

// Stereo is processed a chunk at a time through an interleaved copy held by the instance, so
// that any block size needs no allocation. The filter memory runs on across chunks, so the
// chunk size changes no bit. The chunk is as long as the longest block the host says it will
// run (within these bounds), so that every block is one chunk and ports that share memory in
// any way give separate buffers' bits (PortOverlap.h).
constexpr std::uint32_t kLeastChunkFrames = 1024;
constexpr std::uint32_t kMostChunkFrames = 1u << 16;
// Mono is processed in the output buffer itself, in pieces that the core's signed frame count
// holds.
constexpr std::uint32_t kMonoPieceFrames = 1u << 30;

struct DistortionInstance {
    StreamFormat format;
    FilterState filter{};
    KernelSession session;
    const float* controls[lv2::kControlPorts] = {};
    const float* in[2] = {};
    float* out[2] = {};
    std::uint32_t chunkFrames = kLeastChunkFrames;
    std::unique_ptr<float[]> interleaved;  // 2 x chunkFrames
};

std::uint16_t Channels(const LV2_Descriptor* descriptor) {
    return std::strcmp(descriptor->URI, lv2::kMonoUri) == 0 ? 1 : 2;
}

// The effect takes whole rates above 44000 samples per second, as its format check does; the
// stream header holds the rate as a 32-bit count.
bool IsAcceptedRate(double rate) {
    return rate > 44000.0 && rate <= 4294967295.0 && rate == std::floor(rate);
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
                          "VemraKalidor: sample rate %.17g refused: it takes whole rates above "
                          "44000 Hz\n",
                          rate);
        }
        return nullptr;
    }
    std::unique_ptr<DistortionInstance> self(new (std::nothrow) DistortionInstance);
    if (!self) return nullptr;
    const std::uint32_t hostMax = HostMaxBlock(options, map);
    self->chunkFrames = hostMax < kLeastChunkFrames  ? kLeastChunkFrames
                        : hostMax > kMostChunkFrames ? kMostChunkFrames
                                                     : hostMax;
    self->interleaved.reset(new (std::nothrow) float[2 * std::size_t(self->chunkFrames)]);
    if (!self->interleaved) return nullptr;
    self->format = FloatStreamFormat(Channels(descriptor), std::uint32_t(rate));
    // The core asks the CPU for its instruction sets once per process, behind a guarded
    // static: ask here, so that the first `run` takes no guard.
    KernelFor(Kernel::Auto);
    return self.release();
}

// [audio thread] Ports are connected before `run` and may be reconnected between runs.
VEMRA_FIXED_FP_WORK void ConnectPortFixed(LV2_Handle handle, std::uint32_t port, void* data) {
    auto* self = static_cast<DistortionInstance*>(handle);
    const std::uint32_t channels = self->format.nChannels;
    if (port < lv2::kControlPorts) {
        self->controls[port] = static_cast<const float*>(data);
    } else if (port < lv2::AudioOutPort(channels, 0)) {
        self->in[port - lv2::AudioInPort(0)] = static_cast<const float*>(data);
    } else if (port < lv2::PortCount(channels)) {
        self->out[port - lv2::AudioOutPort(channels, 0)] = static_cast<float*>(data);
    }
}

// [instantiation thread] A new stream starts from a silent filter.
VEMRA_FIXED_FP_WORK void ActivateFixed(LV2_Handle handle) {
    static_cast<DistortionInstance*>(handle)->filter = {};
}

// The parameters as the ports hold them now; an unconnected port keeps its default.
EffectState ReadControls(const DistortionInstance& self) {
    EffectState params = DefaultEffectState();
    for (std::uint32_t i = 0; i < lv2::kControlPorts; ++i)
        if (self.controls[i]) params.*kEffectParameterFields[i] = *self.controls[i];
    return params;
}

// [audio thread] Allocates nothing, locks nothing; any block size, 0 included.
VEMRA_FIXED_FP_WORK void RunFixed(LV2_Handle handle, std::uint32_t frames) {
    auto& self = *static_cast<DistortionInstance*>(handle);
    const EffectState params = ReadControls(self);
    if (self.format.nChannels == 1) {
        if (!self.in[0] || !self.out[0]) return;
        if (self.out[0] != self.in[0]) std::memmove(self.out[0], self.in[0], frames * sizeof(float));
        for (std::uint32_t done = 0; done < frames;) {
            const std::uint32_t n = frames - done < kMonoPieceFrames ? frames - done : kMonoPieceFrames;
            ProcessBuffer(params, self.format, kPi, self.filter, self.session, self.out[0] + done,
                          std::int32_t(n));
            done += n;
        }
        return;
    }
    if (!self.in[0] || !self.in[1] || !self.out[0] || !self.out[1]) return;
    const lv2::StereoPorts ports =
        lv2::UntangledPorts({{self.in[0], self.in[1]}, {self.out[0], self.out[1]}}, frames,
                            self.chunkFrames);
    float* const buffer = self.interleaved.get();
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t n = frames - done < self.chunkFrames ? frames - done : self.chunkFrames;
        // Both inputs are read before either output is written.
        for (std::uint32_t i = 0; i < n; ++i) {
            buffer[2 * i] = ports.in[0][done + i];
            buffer[2 * i + 1] = ports.in[1][done + i];
        }
        ProcessBuffer(params, self.format, kPi, self.filter, self.session, buffer, std::int32_t(n));
        for (std::uint32_t i = 0; i < n; ++i) {
            ports.out[0][done + i] = buffer[2 * i];
            ports.out[1][done + i] = buffer[2 * i + 1];
        }
        done += n;
    }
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
void Run(LV2_Handle handle, std::uint32_t frames) { InFixedFloatingPoint(RunFixed, handle, frames); }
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
