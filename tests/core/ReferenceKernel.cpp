#include "ReferenceKernel.h"

#include <algorithm>
#include <cmath>

namespace vemra::reference {

float FilterCoefficient(float pi, float frequency, std::uint32_t sampleRate) {
    const double angle = (double(pi) * double(frequency)) / double(sampleRate);
    return float(2.0 * std::sin(angle));
}

double Shape(float v, float k) {
    if (std::isnan(v) || v < -1.0f) return -1.0;
    if (v > 1.0f) return 1.0;
    const double curve = 1.0 - std::pow(1.0 - std::fabs(double(v)), double(k));
    const double s = v < 0.0f ? -curve : curve;  // -0 takes the positive side
    // Exponents of 0 or below can leave [-1, 1] (or give NaN): clamped, NaN to -1.
    return std::isnan(s) ? -1.0 : std::min(1.0, std::max(-1.0, s));
}

namespace {

// One sample of one channel: filter step, band values, shapers, output.
float ProcessSample(float x, float& lowMemory, float& bandMemory, const EffectState& p, float f) {
    // A NaN or infinity from the host is processed as 0.
    if (!std::isfinite(x)) x = 0.0f;

    const double L = lowMemory;
    const double B = bandMemory;
    const double h = (double(x) - L) - double(p.QWidth) * B;  // high first, from the old L, B
    const double b = B + double(f) * h;
    const double l = L + double(f) * b;  // low memory updated last

    float newLow = float(l);
    float newBand = float(b);
    // An overflowed memory restarts the channel from zero; this step's output is unaffected.
    if (!std::isfinite(newLow) || !std::isfinite(newBand)) newLow = newBand = 0.0f;
    lowMemory = newLow;
    bandMemory = newBand;

    // The unrounded h, b and l go on to the bands.
    const float vLow = float(l * double(p.LowGain));
    const float vMid = float(b * double(p.MidGain));
    const float vHigh = float(h * double(p.HighGain));

    const float sLow = float(Shape(vLow, p.LowDist));
    const float sMid = float(Shape(vMid, p.MidDist));
    const double sHigh = Shape(vHigh, p.HighDist);
    return float(((double(sLow) + double(sMid)) + sHigh) * double(p.OutGain));
}

}  // namespace

int ProcessBuffer(const EffectState& params, const StreamFormat& format, float pi,
                  FilterState& filter, float* samples, std::int32_t frames) {
    // Only 32-bit samples with a channel and a rate: anything else would lead outside the buffer.
    if (format.wBitsPerSample != 32 || format.nChannels == 0 || format.nSamplesPerSec == 0 ||
        frames <= 0)
        return 1;
    const float f = FilterCoefficient(pi, params.Frequency, format.nSamplesPerSec);

    if (format.nChannels == 1) {
        for (std::int32_t i = 0; i < frames; ++i)
            samples[i] =
                ProcessSample(samples[i], filter.LowMemory[0], filter.BandMemory[0], params, f);
    } else {
        for (std::int32_t i = 0; i < frames; ++i) {
            float* frame = samples + 2 * std::int64_t(i);
            frame[0] =
                ProcessSample(frame[0], filter.LowMemory[0], filter.BandMemory[0], params, f);
            frame[1] =
                ProcessSample(frame[1], filter.LowMemory[1], filter.BandMemory[1], params, f);
        }
    }
    return 1;
}

}  // namespace vemra::reference
