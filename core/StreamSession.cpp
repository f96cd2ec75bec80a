/*
 * Runs a stream's buffers in the fixed floating-point environment, deriving the settings again
 * only when an input has changed. Process turns away unusable input, then enters ProcessFixed
 * through the guard. ProcessFixed takes the settings from SettingsFor and hands the samples to the
 * plain kernel or the fast pass. The pass's counts come back by value, and Process adds them to
 * the session's totals.
 */
#include "StreamSession.h"

#include <cstring>

#include "FilterStability.h"
#include "FixedFloatingPoint.h"
#include "KernelPass.h"
#include "PlainKernel.h"

namespace vemra {

namespace {

// Unlike ==, this matches a NaN with the same NaN and tells 0.0f from -0.0f.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// All of a buffer's arithmetic, the settings' included, in the environment that Process
// fixes around it.
VEMRA_FIXED_FP_WORK PassCounts ProcessFixed(const EffectState& params, const StreamFormat& format,
                                            float pi, FilterState& filter, StreamSession& session,
                                            float* samples, std::int32_t frames) {
    const KernelSettings& settings = session.SettingsFor(params, format.nSamplesPerSec, pi);
    const bool stereo = format.nChannels != 1;
    // Counts floats, so 256 stereo frames give 512; widened before doubling, which could overflow
    // 32 signed bits.
    const std::size_t n = std::size_t(frames) * (stereo ? 2 : 1);
    if (session.Choice() == InstructionSet::Plain) {
        plain::ProcessSamples(settings.params, settings.coefficient, filter, samples, n, stereo);
        return PassCounts{};
    }
    return RunKernelPass(settings, filter, samples, n, stereo, session.Choice());
}

}  // namespace

KernelSettings DeriveSettings(const EffectState& params, std::uint32_t sampleRate, float pi,
                              CoefficientRule rule) {
    // Bands that share an exponent (all three, at the defaults) share its curve.
    const BandCurve low = ChooseBandCurve(params.LowDist);
    const BandCurve mid =
        SameBits(params.MidDist, params.LowDist) ? low : ChooseBandCurve(params.MidDist);
    // Both earlier bands are tried, so exponents 2, 3, 2 derive two curves, not three.
    const BandCurve high = SameBits(params.HighDist, params.MidDist) ? mid
                           : SameBits(params.HighDist, params.LowDist)
                               ? low
                               : ChooseBandCurve(params.HighDist);
    KernelSettings s;
    s.params = params;
    s.coefficient = FilterCoefficient(pi, params.Frequency, sampleRate);
    // Limited before the copy into s.f, so the plain kernel and the fast pass run the same
    // coefficient.
    if (rule == CoefficientRule::Stable)
        s.coefficient = StableCoefficient(s.coefficient, params.QWidth);
    s.f = s.coefficient;
    s.qWidth = params.QWidth;
    s.lowGain = params.LowGain;
    s.midGain = params.MidGain;
    s.highGain = params.HighGain;
    s.outGain = params.OutGain;
    s.low = low;
    s.mid = mid;
    s.high = high;
    return s;
}

const KernelSettings& StreamSession::SettingsFor(const EffectState& params,
                                                 std::uint32_t sampleRate, float pi) {
    // The record is packed floats without padding, so memcmp sees parameter bits alone. The rule
    // needs no comparison, being fixed when the session is made.
    if (!settingsValid_ || std::memcmp(&params, &settings_.params, sizeof params) != 0 ||
        sampleRate != sampleRate_ || !SameBits(pi, settingsPi_)) {
        settings_ = DeriveSettings(params, sampleRate, pi, rule_);
        sampleRate_ = sampleRate;
        settingsPi_ = pi;
        settingsValid_ = true;
    }
    return settings_;
}

int StreamSession::Process(const EffectState& params, const StreamFormat& format,
                           FilterState& filter, float* samples, std::int32_t frames) {
    // Must come first: a negative frame count would become a huge n in ProcessFixed.
    if (!IsProcessableFormat(format) || frames <= 0) return 1;
    const PassCounts counts =
        InFixedFloatingPoint(ProcessFixed, params, format, pi_, filter, *this, samples, frames);
    fallbacks_ += counts.fallbacks;
    retries_ += counts.retries;
    return 1;
}

}  // namespace vemra
