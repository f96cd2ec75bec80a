#include "AliasProcessor.h"

#include <cmath>

#include "FixedFloatingPoint.h"
#include "PlainKernel.h"

namespace vemra::alias {

namespace {

// Band values beyond this are far beyond the clip: held here so that the stages' sums stay
// finite whatever the gains. NaN shapes as below -1, so it goes to the bottom.
constexpr double kHeldBand = 0x1p20;

double Held(float v) {
    if (!(v >= -kHeldBand)) return -kHeldBand;
    return v > kHeldBand ? kHeldBand : double(v);
}

// One more sample of delay where a stage's inner delay is odd, so that going down its centre
// tap meets the samples that going up kept, and the whole delay is whole frames: at 4x on the
// 2x stream (15 + 1 samples there), at 8x on the 4x stream (9 + 1).
double Delayed(double& pad, double x) {
    const double y = pad;
    pad = x;
    return y;
}

}  // namespace

void AliasProcessor::ChangeSetting(AliasSetting setting) {
    setting_ = setting;
    Reset();
}

void AliasProcessor::Reset() {
    for (Channel& c : channels_) c = Channel();
}

// One frame of one channel at the shapers' rate: the bands up, shaped and summed, and down.
double AliasProcessor::Sample(Channel& c, const double (&bands)[3], const Curve (&curves)[3]) {
    const int factor = InfoOf(setting_).factor;
    double high[3][8];
    for (int b = 0; b < 3; ++b) {
        double two[2], four[4];
        c.up1[b].Push(bands[b], two[0], two[1]);
        if (factor == 2) {
            high[b][0] = two[0], high[b][1] = two[1];
            continue;
        }
        for (int i = 0; i < 2; ++i) c.up2[b].Push(two[i], four[2 * i], four[2 * i + 1]);
        if (factor == 4) {
            for (int i = 0; i < 4; ++i) high[b][i] = four[i];
            continue;
        }
        for (int i = 0; i < 4; ++i) c.up3[b].Push(four[i], high[b][2 * i], high[b][2 * i + 1]);
    }
    double sum[8];
    for (int i = 0; i < factor; ++i) {
        const double sLow = c.mean[0].Next(curves[0], high[0][i]);
        const double sMid = c.mean[1].Next(curves[1], high[1][i]);
        const double sHigh = c.mean[2].Next(curves[2], high[2][i]);
        sum[i] = (sLow + sMid) + sHigh;
    }
    if (factor == 8) {
        for (int i = 0; i < 4; ++i)
            sum[i] = Delayed(c.pad, c.down3.Push(sum[2 * i], sum[2 * i + 1]));
    }
    if (factor >= 4) {
        for (int i = 0; i < 2; ++i) {
            const double y = c.down2.Push(sum[2 * i], sum[2 * i + 1]);
            sum[i] = factor == 4 ? Delayed(c.pad, y) : y;
        }
    }
    return c.down1.Push(sum[0], sum[1]);
}

VEMRA_FIXED_FP_WORK void ProcessAliased(AliasProcessor& self, const EffectState& params, float f,
                                        FilterState& filter, float* samples, std::size_t frames,
                                        bool stereo) {
    const std::size_t n = stereo ? 2 * frames : frames;
    if (self.setting_ == AliasSetting::Off) {
        plain::ProcessSamples(params, f, filter, samples, n, stereo);
        return;
    }
    const Curve curves[3] = {CurveFor(params.LowDist), CurveFor(params.MidDist),
                             CurveFor(params.HighDist)};
    for (std::size_t i = 0; i < n; ++i) {
        const int channel = stereo ? int(i & 1) : 0;
        const plain::FilterParts parts = plain::FilterStep(
            params, f, samples[i], filter.LowMemory[channel], filter.BandMemory[channel]);
        // The band values as the core rounds them.
        const double bands[3] = {Held(float(parts.low * double(params.LowGain))),
                                 Held(float(parts.band * double(params.MidGain))),
                                 Held(float(parts.high * double(params.HighGain)))};
        const double y = self.Sample(self.channels_[channel], bands, curves);
        samples[i] = float(y * double(params.OutGain));
    }
}

void AliasProcessor::Process(const EffectState& params, float f, FilterState& filter,
                             float* samples, std::size_t frames, bool stereo) {
    InFixedFloatingPoint(&ProcessAliased, *this, params, f, filter, samples, frames, stereo);
}

}  // namespace vemra::alias
