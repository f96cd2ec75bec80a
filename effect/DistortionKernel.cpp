#include "DistortionKernel.h"

#include <cmath>
#include <cstring>

#include "FixedFloatingPoint.h"
#include "KernelPass.h"
#include "Sine.h"

// The processing is one pass over the buffer (KernelPass.h): the filter recursion runs sample
// by sample, and the shaping takes the samples a vector at a time while the recursion waits on
// itself. Both round exactly where the plain per-sample loop does, and give its bits.

namespace vemra {

namespace {

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

PassSettings DeriveSettings(const EffectState& params, std::uint32_t sampleRate, float pi) {
    // Bands that share an exponent (all three, at the defaults) share its curve.
    const BandCurve low = ChooseBandCurve(params.LowDist);
    const BandCurve mid =
        SameBits(params.MidDist, params.LowDist) ? low : ChooseBandCurve(params.MidDist);
    const BandCurve high = SameBits(params.HighDist, params.MidDist)   ? mid
                           : SameBits(params.HighDist, params.LowDist) ? low
                           : ChooseBandCurve(params.HighDist);
    return PassSettings{FilterCoefficient(pi, params.Frequency, sampleRate),
                        params.QWidth,
                        params.LowGain,
                        params.MidGain,
                        params.HighGain,
                        low,
                        mid,
                        high,
                        params.OutGain};
}

// All of a buffer's arithmetic, the settings' included, in the environment that ProcessBuffer
// fixes around it.
VEMRA_FIXED_FP_WORK PassCounts ProcessFixed(const EffectState& params, const StreamFormat& format,
                                            float pi, FilterState& filter, float* samples,
                                            std::int32_t frames, SettingsCache& cache,
                                            ShapingIsa isa) {
    const PassSettings& settings = cache.For(params, format.nSamplesPerSec, pi);
    const bool stereo = format.nChannels != 1;
    const std::size_t n = std::size_t(frames) * (stereo ? 2 : 1);
    return RunKernelPass(settings, filter, samples, n, stereo, isa);
}

}  // namespace

float FilterCoefficient(float pi, float frequency, std::uint32_t sampleRate) {
    const double angle = (double(pi) * double(frequency)) / double(sampleRate);
    return float(2.0 * Sine(angle));
}

const PassSettings& SettingsCache::For(const EffectState& params, std::uint32_t sampleRate,
                                       float pi) {
    if (!valid_ || std::memcmp(&params, &params_, sizeof params) != 0 ||
        sampleRate != sampleRate_ || !SameBits(pi, pi_)) {
        settings_ = DeriveSettings(params, sampleRate, pi);
        params_ = params;
        sampleRate_ = sampleRate;
        pi_ = pi;
        valid_ = true;
    }
    return settings_;
}

int ProcessBuffer(const EffectState& params, const StreamFormat& format, float pi,
                  FilterState& filter, float* samples, std::int32_t frames, SettingsCache& cache,
                  KernelRun& run) {
    if (!IsProcessableFormat(format) || frames <= 0) return 1;
    const PassCounts counts = InFixedFloatingPoint(ProcessFixed, params, format, pi, filter,
                                                   samples, frames, cache, run.isa);
    run.fallbacks += counts.fallbacks;
    run.retries += counts.retries;
    return 1;
}

int ProcessBuffer(const EffectState& params, const StreamFormat& format, float pi,
                  FilterState& filter, float* samples, std::int32_t frames, SettingsCache& cache) {
    KernelRun run;
    return ProcessBuffer(params, format, pi, filter, samples, frames, cache, run);
}

int ProcessBuffer(const EffectState& params, const StreamFormat& format, float pi,
                  FilterState& filter, float* samples, std::int32_t frames, KernelRun& run) {
    SettingsCache cache;
    return ProcessBuffer(params, format, pi, filter, samples, frames, cache, run);
}

int ProcessBuffer(const EffectState& params, const StreamFormat& format, float pi,
                  FilterState& filter, float* samples, std::int32_t frames) {
    SettingsCache cache;
    KernelRun run;
    return ProcessBuffer(params, format, pi, filter, samples, frames, cache, run);
}

}  // namespace vemra
