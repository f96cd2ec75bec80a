#include "DistortionInstance.h"

#include <cmath>
#include <cstring>
#include <new>

#include "AliasPorts.h"
#include "FilterStability.h"
#include "PlainKernel.h"
#include "PortOverlap.h"
#include "PortValues.h"

namespace vemra::lv2 {

namespace {

// The chunk is as long as the longest block the host states, within these bounds, so that
// every block it runs is one chunk (see PortOverlap.h).
constexpr std::uint32_t kLeastChunkFrames = 1024;
constexpr std::uint32_t kMostChunkFrames = 1u << 16;
// How long a glide and a crossfade take: between 10 and 20 ms, long enough that a 6 dB move of
// a gain changes it by less than 0.1 dB from one sample to the next.
constexpr double kGlideSeconds = 0.015;

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The value `done` frames into a glide of `frames` from a to b, in double, landing on b itself;
// a value that is not finite is taken at once.
float Along(float a, float b, std::uint32_t done, std::uint32_t frames) {
    if (done >= frames || !std::isfinite(a) || !std::isfinite(b)) return b;
    return float(double(a) + (double(b) - double(a)) * (double(done) / double(frames)));
}

// `n` frames of both channels side by side, left then right, and back: four frames at a time,
// where the plain loops, which GCC leaves a sample at a time, cost a fifth as much as the core.
typedef float Four __attribute__((vector_size(16)));

void Interleave(const float* left, const float* right, float* frames, std::uint32_t n) {
    std::uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Four l, r;
        std::memcpy(&l, left + i, sizeof l);
        std::memcpy(&r, right + i, sizeof r);
        const Four first = __builtin_shufflevector(l, r, 0, 4, 1, 5);
        const Four second = __builtin_shufflevector(l, r, 2, 6, 3, 7);
        std::memcpy(frames + 2 * i, &first, sizeof first);
        std::memcpy(frames + 2 * i + 4, &second, sizeof second);
    }
    for (; i < n; ++i) {
        frames[2 * i] = left[i];
        frames[2 * i + 1] = right[i];
    }
}

void Deinterleave(const float* frames, float* left, float* right, std::uint32_t n) {
    std::uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Four first, second;
        std::memcpy(&first, frames + 2 * i, sizeof first);
        std::memcpy(&second, frames + 2 * i + 4, sizeof second);
        const Four l = __builtin_shufflevector(first, second, 0, 2, 4, 6);
        const Four r = __builtin_shufflevector(first, second, 1, 3, 5, 7);
        std::memcpy(left + i, &l, sizeof l);
        std::memcpy(right + i, &r, sizeof r);
    }
    for (; i < n; ++i) {
        left[i] = frames[2 * i];
        right[i] = frames[2 * i + 1];
    }
}

// The coefficient the core runs for these parameters at this rate (DeriveSettings with the
// stable rule).
float Coefficient(const EffectState& params, std::uint32_t rate) {
    return StableCoefficient(FilterCoefficient(kPi, params.Frequency, rate), params.QWidth);
}

}  // namespace

std::unique_ptr<DistortionInstance> DistortionInstance::Create(std::uint16_t channels,
                                                               std::uint32_t rate,
                                                               std::uint32_t hostMaxBlock) {
    std::unique_ptr<DistortionInstance> self(new (std::nothrow) DistortionInstance);
    if (!self) return nullptr;
    self->format_ = FloatStreamFormat(channels, rate);
    self->chunkFrames_ = hostMaxBlock < kLeastChunkFrames  ? kLeastChunkFrames
                         : hostMaxBlock > kMostChunkFrames ? kMostChunkFrames
                                                           : hostMaxBlock;
    const std::size_t floats = 2 * std::size_t(self->chunkFrames_);
    self->chunk_.reset(new (std::nothrow) float[floats]);
    self->dry_.reset(new (std::nothrow) float[floats]);
    self->leavingChunk_.reset(new (std::nothrow) float[floats]);
    if (!self->chunk_ || !self->dry_ || !self->leavingChunk_) return nullptr;
    const double frames = std::round(double(rate) * kGlideSeconds);
    self->glideFrames_ = frames < 1 ? 1 : std::uint32_t(frames);
    self->Activate();
    return self;
}

void DistortionInstance::Connect(std::uint32_t port, void* data) {
    const std::uint32_t channels = format_.nChannels;
    if (port < kControlPorts) {
        controls_[port] = static_cast<const float*>(data);
    } else if (port < AudioOutPort(channels, 0)) {
        in_[port - AudioInPort(0)] = static_cast<const float*>(data);
    } else if (port < PortCount(channels)) {
        out_[port - AudioOutPort(channels, 0)] = static_cast<float*>(data);
    } else if (port == AliasPort(channels)) {
        aliasControl_ = static_cast<const float*>(data);
    } else if (port == LatencyPort(channels)) {
        latency_ = static_cast<float*>(data);
    }
}

void DistortionInstance::Activate() {
    filter_ = {};
    aliased_.Reset();
    fresh_ = true;
    glideDone_ = fadeDone_ = switchDone_ = glideFrames_;
    switchWarm_ = 0;
}

// The parameters `done` frames into the glide.
EffectState DistortionInstance::Gliding(std::uint32_t done) const {
    EffectState p;
    for (float EffectState::*field : kEffectParameterFields)
        p.*field = Along(from_.*field, target_.*field, done, glideFrames_);
    return p;
}

// A control that moved starts a glide from where the last one had come to; Enabled that
// changed starts a crossfade from where the last one had come to. After activate both are taken
// as they are.
void DistortionInstance::ReadControls() {
    const float aliasing = aliasControl_ ? *aliasControl_ : 0.0f;
    if (!fresh_ && alias::SettingOfIndex(aliasing) != aliased_.Setting()) {
        leaving_ = aliased_;
        leavingFilter_ = filter_;
        switchDone_ = 0;
    }
    aliased_.Choose(aliasing);
    // The new setting's stages start silent and fill over twice its latency; it fades in after.
    if (switchDone_ == 0) switchWarm_ = 2 * aliased_.Latency();
    if (latency_) *latency_ = float(aliased_.Latency());
    bool moved = fresh_;
    for (std::uint32_t i = 0; i < kParameterPorts; ++i) {
        const float value = controls_[i] ? *controls_[i] : kControlPortInfo[i].deflt;
        moved = moved || !SameBits(value, ports_[i]);
        ports_[i] = value;
    }
    if (moved) {
        EffectState next;
        for (std::uint32_t i = 0; i < kParameterPorts; ++i)
            next.*kEffectParameterFields[i] = ParameterOfPort(i, ports_[i]);
        if (fresh_ || std::memcmp(&next, &target_, sizeof next) != 0) {
            if (!fresh_) {
                from_ = Gliding(glideDone_);
                fromF_ = Along(fromF_, targetF_, glideDone_, glideFrames_);
                glideDone_ = 0;
            }
            target_ = next;
            targetF_ = Coefficient(next, format_.nSamplesPerSec);
        }
    }
    const float* enabled = controls_[kEnabledPort];
    const float wet = !enabled || *enabled > 0.0f ? 1.0f : 0.0f;
    if (fresh_) {
        wetFrom_ = wetTo_ = wet;
    } else if (wet != wetTo_) {
        wetFrom_ = Along(wetFrom_, wetTo_, fadeDone_, glideFrames_);
        wetTo_ = wet;
        fadeDone_ = 0;
    }
    fresh_ = false;
}

// The gliding frames, one at a time through the plain kernel's step with the parameters and
// the coefficient of that frame (the coefficient held stable for that frame's QWidth too).
void DistortionInstance::Glide(AliasedPath& path, FilterState& filter, float* samples,
                               std::uint32_t frames) {
    const std::uint32_t channels = format_.nChannels;
    for (std::uint32_t i = 0; i < frames; ++i) {
        ++glideDone_;
        const EffectState p = Gliding(glideDone_);
        const float f =
            StableCoefficient(Along(fromF_, targetF_, glideDone_, glideFrames_), p.QWidth);
        if (path.On()) {
            path.Process(p, f, filter, samples + std::size_t(i) * channels, 1, channels);
            continue;
        }
        for (std::uint32_t c = 0; c < channels; ++c) {
            float& x = samples[i * channels + c];
            x = plain::Output(
                p, plain::FilterStep(p, f, x, filter.LowMemory[c], filter.BandMemory[c]));
        }
    }
}

// One chunk in place, mono or interleaved stereo. While the anti-aliasing setting changes, the
// setting left runs the same chunk on its own memories, and the output fades from its result to
// the new setting's over a glide's time, once the new one, which starts from silence, has filled
// its stages: without that, its start and its other latency would leave a gap and a jump.
void DistortionInstance::ProcessChunk(float* samples, std::uint32_t frames) {
    if (switchDone_ >= switchWarm_ + glideFrames_) {
        ProcessPath(aliased_, filter_, samples, frames);
        return;
    }
    const std::uint32_t channels = format_.nChannels;
    float* const left = leavingChunk_.get();
    std::memcpy(left, samples, std::size_t(frames) * channels * sizeof(float));
    // Both runs start from the same glide and crossfade.
    const std::uint32_t glideDone = glideDone_, fadeDone = fadeDone_;
    ProcessPath(leaving_, leavingFilter_, left, frames);
    glideDone_ = glideDone;
    fadeDone_ = fadeDone;
    ProcessPath(aliased_, filter_, samples, frames);
    for (std::uint32_t i = 0; i < frames && switchDone_ < switchWarm_ + glideFrames_; ++i) {
        ++switchDone_;
        const double w = switchDone_ <= switchWarm_
                             ? 0.0
                             : double(switchDone_ - switchWarm_) / double(glideFrames_);
        for (std::uint32_t c = 0; c < channels; ++c) {
            float& x = samples[i * channels + c];
            x = float(double(x) * w + double(left[i * channels + c]) * (1.0 - w));
        }
    }
}

// One chunk of one setting in place: the rest of a glide, then the core; then the crossfade
// with the input, where one is under way or the plug-in is off.
void DistortionInstance::ProcessPath(AliasedPath& path, FilterState& filter, float* samples,
                                     std::uint32_t frames) {
    const std::uint32_t channels = format_.nChannels;
    const std::size_t n = std::size_t(frames) * channels;
    const bool mixing = fadeDone_ < glideFrames_ || wetTo_ != 1.0f;
    const bool delayed = path.Latency() > 0;
    if (mixing || delayed) std::memcpy(dry_.get(), samples, n * sizeof(float));
    if (delayed) path.DelayDry(dry_.get(), frames, channels);
    const std::uint32_t left =
        glideFrames_ - (glideDone_ < glideFrames_ ? glideDone_ : glideFrames_);
    const std::uint32_t gliding = left < frames ? left : frames;
    Glide(path, filter, samples, gliding);
    float* const rest = samples + std::size_t(gliding) * channels;
    if (path.On())
        path.Process(target_, targetF_, filter, rest, frames - gliding, channels);
    else
        session_.Process(target_, format_, filter, rest, std::int32_t(frames - gliding));
    if (!mixing) return;
    const float* dry = dry_.get();
    for (std::uint32_t i = 0; i < frames; ++i) {
        if (fadeDone_ < glideFrames_) ++fadeDone_;
        const float wet = Along(wetFrom_, wetTo_, fadeDone_, glideFrames_);
        for (std::uint32_t c = 0; c < channels; ++c) {
            float& x = samples[i * channels + c];
            const float d = dry[i * channels + c];
            x = wet == 1.0f   ? x
                : wet == 0.0f ? d
                              : float(double(x) * wet + double(d) * (1.0 - wet));
        }
    }
}

void DistortionInstance::Run(std::uint32_t frames) {
    ReadControls();
    if (format_.nChannels == 1) {
        if (!in_[0] || !out_[0]) return;
        if (out_[0] != in_[0]) std::memmove(out_[0], in_[0], std::size_t(frames) * sizeof(float));
        for (std::uint32_t done = 0; done < frames;) {
            const std::uint32_t n = frames - done < chunkFrames_ ? frames - done : chunkFrames_;
            ProcessChunk(out_[0] + done, n);
            done += n;
        }
        return;
    }
    if (!in_[0] || !in_[1] || !out_[0] || !out_[1]) return;
    const StereoPorts ports =
        UntangledPorts({{in_[0], in_[1]}, {out_[0], out_[1]}}, frames, chunkFrames_);
    float* const chunk = chunk_.get();
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t n = frames - done < chunkFrames_ ? frames - done : chunkFrames_;
        // Both inputs are read before either output is written.
        Interleave(ports.in[0] + done, ports.in[1] + done, chunk, n);
        ProcessChunk(chunk, n);
        Deinterleave(chunk, ports.out[0] + done, ports.out[1] + done, n);
        done += n;
    }
}

}  // namespace vemra::lv2
