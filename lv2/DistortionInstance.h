// One instance of the LV2 plug-ins, stereo or mono, on the same processing core as the DLL. The
// host owns the control values (it saves and restores them itself); an instance keeps only what
// a stream needs: the filter memory, the core's derived settings, the glide of the controls
// and the bypass crossfade.
//
// When a control moves, the parameters glide to their new values linearly over 15 ms (the
// gains in the linear domain, the filter coefficient itself), a sample at a time through the
// plain kernel's step, landing exactly on the target floats; from there the unsmoothed core
// runs, so at rest the output is the core's, bit for bit, from the memory the glide left.
// Enabled crossfades between the processed signal and the input over the same time; off, the
// output is the input itself, while the filter runs on so that switching back is seamless.
// The coefficient is held where the filter is stable at the instance's rate
// (FilterStability.h), which changes nothing wherever the DLL takes the rate and the setting.
// At an anti-aliasing setting other than off the same frames go through the oversampled curves
// instead (AliasedPath.h), glides included, and the crossfade's dry signal lags as they do.
// Mono moves the input to the output and processes it there; stereo goes through an interleaved
// chunk, so that ports sharing memory give separate buffers' bits (PortOverlap.h).
// Portable: no LV2 header.
#pragma once

#include <cstdint>
#include <memory>

#include "AliasedPath.h"
#include "StreamSession.h"
#include "EffectState.h"
#include "PluginPorts.h"
#include "StreamFormat.h"

namespace vemra::lv2 {

class DistortionInstance {
public:
    // [instantiation thread] For `channels` (1 or 2) at `rate` (any whole rate), with chunks as
    // long as the host's longest block where it states one (`hostMaxBlock`, else 0). Null where
    // no memory can be had.
    static std::unique_ptr<DistortionInstance> Create(std::uint16_t channels, std::uint32_t rate,
                                                      std::uint32_t hostMaxBlock);

    // [audio thread] Ports are connected before `run` and may be reconnected between runs; an
    // unconnected control port keeps its default.
    void Connect(std::uint32_t port, void* data);
    // [instantiation thread] A new stream: the filter silent, the controls taken as they are at
    // the next run, without a glide.
    void Activate();
    // [audio thread] Any block size, 0 included. Allocates nothing, locks nothing; to be called
    // in the fixed floating-point environment (FixedFloatingPoint.h).
    void Run(std::uint32_t frames);

    // For the tests: the filter memory now, whether a glide or a crossfade is under way, the
    // frames a glide takes, the parameters the core runs at rest.
    const FilterState& Filter() const { return filter_; }
    bool AtRest() const {
        return glideDone_ >= glideFrames_ && fadeDone_ >= glideFrames_ &&
               switchDone_ >= switchWarm_ + glideFrames_;
    }
    std::uint32_t GlideFrames() const { return glideFrames_; }
    const EffectState& Target() const { return target_; }

private:
    DistortionInstance() = default;
    void ReadControls();
    void ProcessChunk(float* samples, std::uint32_t frames);
    void ProcessPath(AliasedPath& path, FilterState& filter, float* samples, std::uint32_t frames);
    void Glide(AliasedPath& path, FilterState& filter, float* samples, std::uint32_t frames);
    EffectState Gliding(std::uint32_t done) const;

    StreamFormat format_{};
    FilterState filter_{};
    StreamSession session_{InstructionSet::Auto, CoefficientRule::Stable};
    const float* controls_[kControlPorts] = {};
    const float* aliasControl_ = nullptr;
    float* latency_ = nullptr;
    AliasedPath aliased_;
    // The anti-aliasing setting just left, with its own copy of the filter memory: it runs on
    // beside the new one, which starts from silence, and fades out as the new one fades in.
    AliasedPath leaving_;
    FilterState leavingFilter_{};
    std::uint32_t switchDone_ = 1, switchWarm_ = 0;  // frames into the change, and its silent start
    const float* in_[2] = {};
    float* out_[2] = {};
    std::uint32_t chunkFrames_ = 0;
    std::unique_ptr<float[]> chunk_, dry_, leavingChunk_;  // 2 x chunkFrames_ each

    bool fresh_ = true;                  // activated, no run since
    float ports_[kParameterPorts] = {};  // the parameter ports' values at the last run
    EffectState target_{}, from_{};      // where the glide goes, and where it started
    float targetF_ = 0, fromF_ = 0;      // the same for the filter coefficient
    std::uint32_t glideFrames_ = 1, glideDone_ = 1;
    float wetTo_ = 1, wetFrom_ = 1;  // the crossfade's weight of the processed signal
    std::uint32_t fadeDone_ = 1;
};

}  // namespace vemra::lv2
