#include "DistortionKernel.h"

#include <cmath>
#include <cstring>

#include "KernelPass.h"

// The processing is one pass over the buffer (KernelPass.h): the filter recursion runs sample
// by sample, and the shaping takes the samples a vector at a time while the recursion waits on
// itself. Both round exactly where the plain per-sample loop does, and give its bits.

namespace vemra {

namespace {

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

PassSettings DeriveSettings(const EffectState& params, std::uint32_t sampleRate, float pi,
                            const FloatingPointState& fp) {
    // Bands that share an exponent (all three, at the defaults) share its curve.
    const BandCurve low = ChooseBandCurve(params.LowDist, fp);
    const BandCurve mid =
        SameBits(params.MidDist, params.LowDist) ? low : ChooseBandCurve(params.MidDist, fp);
    const BandCurve high = SameBits(params.HighDist, params.MidDist)   ? mid
                           : SameBits(params.HighDist, params.LowDist) ? low
                           : ChooseBandCurve(params.HighDist, fp);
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

}  // namespace

float FilterCoefficient(float pi, float frequency, std::uint32_t sampleRate) {
    const double angle = (double(pi) * double(frequency)) / double(sampleRate);
    return float(2.0 * std::sin(angle));
}

const PassSettings& SettingsCache::For(const EffectState& params, std::uint32_t sampleRate,
                                       float pi, const FloatingPointState& fp) {
    if (!valid_ || std::memcmp(&params, &params_, sizeof params) != 0 ||
        sampleRate != sampleRate_ || !SameBits(pi, pi_) ||
        fp.roundsToNearest != fp_.roundsToNearest || fp.x87Precision != fp_.x87Precision) {
        settings_ = DeriveSettings(params, sampleRate, pi, fp);
        params_ = params;
        sampleRate_ = sampleRate;
        pi_ = pi;
        fp_ = fp;
        valid_ = true;
    }
    return settings_;
}

int ProcessBuffer(const EffectState& params, const StreamFormat& format, float pi,
                  FilterState& filter, float* samples, std::int32_t frames, SettingsCache& cache,
                  KernelRun& run) {
    if (format.nSamplesPerSec == 0 || frames <= 0) return 1;

    const PassSettings& settings =
        cache.For(params, format.nSamplesPerSec, pi, ReadFloatingPointState());
    const bool stereo = format.nChannels != 1;
    const std::size_t n = std::size_t(frames) * (stereo ? 2 : 1);
    const PassCounts counts = RunKernelPass(settings, filter, samples, n, stereo, run.isa);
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
