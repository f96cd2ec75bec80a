#include "PlainKernel.h"

#include <cmath>

#include "Sine.h"

namespace vemra {

float FilterCoefficient(float pi, float frequency, std::uint32_t sampleRate) {
    const double angle = (double(pi) * double(frequency)) / double(sampleRate);
    return float(2.0 * Sine(angle));
}

double Shape(float v, float k) {
    double s;
    if (!(v >= 0.0f)) {  // negative, or NaN
        if (!(v >= -1.0f)) return -1.0;
        s = -(1.0 - std::pow(1.0 - std::fabs(double(v)), double(k)));
    } else {
        if (v > 1.0f) return 1.0;
        s = 1.0 - std::pow(1.0 - std::fabs(double(v)), double(k));
    }
    // Only exponents of 0 or below (or NaN) get here out of range.
    if (!(s >= -1.0)) return -1.0;
    if (s > 1.0) return 1.0;
    return s;
}

namespace plain {

FilterParts FilterStep(const EffectState& params, float f, float x, float& lowMemory,
                       float& bandMemory) {
    // A NaN or infinity from the host would click at full scale or poison the channel.
    if (!std::isfinite(x)) x = 0.0f;
    const double L = lowMemory, B = bandMemory;
    FilterParts parts;
    parts.high = (double(x) - L) - double(params.QWidth) * B;  // high first, from the old L, B
    parts.band = B + double(f) * parts.high;
    parts.low = L + double(f) * parts.band;  // low memory updated last
    lowMemory = float(parts.low);
    bandMemory = float(parts.band);
    // A memory that overflowed would never recover: start the channel afresh.
    if (!std::isfinite(lowMemory) || !std::isfinite(bandMemory)) lowMemory = bandMemory = 0.0f;
    return parts;
}

float Output(const EffectState& params, const FilterParts& parts) {
    const float vLow = float(parts.low * double(params.LowGain));
    const float vMid = float(parts.band * double(params.MidGain));
    const float vHigh = float(parts.high * double(params.HighGain));
    const float sLow = float(Shape(vLow, params.LowDist));
    const float sMid = float(Shape(vMid, params.MidDist));
    const double sHigh = Shape(vHigh, params.HighDist);  // not rounded
    return float(((double(sLow) + double(sMid)) + sHigh) * double(params.OutGain));
}

void ProcessSamples(const EffectState& params, float f, FilterState& filter, float* samples,
                    std::size_t n, bool stereo) {
    for (std::size_t i = 0; i < n; ++i) {
        const int channel = stereo ? int(i & 1) : 0;  // stereo: left, then right
        const FilterParts parts = FilterStep(params, f, samples[i], filter.LowMemory[channel],
                                             filter.BandMemory[channel]);
        samples[i] = Output(params, parts);
    }
}

}  // namespace plain
}  // namespace vemra
