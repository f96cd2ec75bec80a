// Controls as they move: a moved control glides, in steps too small to hear, to exactly its new
// value, and from there the core runs from the memory the glide left, bit for bit; Enabled
// crossfades to the input itself and back. The plug-in's instance is driven as a host drives
// it, with its filter memory read between blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "DecibelGain.h"
#include "DistortionInstance.h"
#include "FixedFloatingPoint.h"
#include "Lv2TestSupport.h"
#include "PortValues.h"

namespace vemra::test {
namespace {

VEMRA_FIXED_FP_WORK void RunInstance(lv2::DistortionInstance* instance, std::uint32_t frames) {
    instance->Run(frames);
}

// An instance with its control ports in an array and its audio ports on planar buffers.
class Driven {
public:
    Driven(int channels, std::uint32_t rate)
        : channels_(channels),
          rate_(rate),
          instance_(lv2::DistortionInstance::Create(std::uint16_t(channels), rate, 4096)) {
        for (std::uint32_t i = 0; i < lv2::kControlPorts; ++i) {
            controls_[i] = lv2::kControlPortInfo[i].deflt;
            instance_->Connect(i, &controls_[i]);
        }
        instance_->Activate();
    }
    void Set(const EffectState& params) {
        for (std::uint32_t i = 0; i < lv2::kParameterPorts; ++i)
            controls_[i] = PortValueFor(i, params.*kEffectParameterFields[i]);
    }
    void SetPort(std::uint32_t port, float value) { controls_[port] = value; }

    // The interleaved input through the plug-in, `block` frames a run.
    std::vector<float> Run(const std::vector<float>& input, std::uint32_t block) {
        const std::size_t frames = input.size() / std::size_t(channels_);
        std::vector<float> out(input.size());
        std::vector<float> in[2], planar[2];
        for (std::size_t done = 0; done < frames; done += block) {
            const std::uint32_t n = std::uint32_t(std::min<std::size_t>(block, frames - done));
            for (int c = 0; c < channels_; ++c) {
                in[c].assign(n, 0.0f);
                planar[c].assign(n, 0.0f);
                for (std::uint32_t i = 0; i < n; ++i) in[c][i] = input[(done + i) * channels_ + c];
                instance_->Connect(lv2::AudioInPort(std::uint32_t(c)), in[c].data());
                instance_->Connect(lv2::AudioOutPort(std::uint32_t(channels_), std::uint32_t(c)),
                                   planar[c].data());
            }
            InFixedFloatingPoint(RunInstance, instance_.get(), n);
            for (int c = 0; c < channels_; ++c)
                for (std::uint32_t i = 0; i < n; ++i)
                    out[(done + i) * channels_ + c] = planar[c][i];
        }
        return out;
    }

    // What the core gives for `input` from the filter memory the plug-in holds now, with the
    // parameters it runs at rest and its coefficient rule.
    std::vector<float> CoreFromHere(const std::vector<float>& input) const {
        std::vector<float> out = input;
        FilterState filter = instance_->Filter();
        StreamSession session(InstructionSet::Auto, CoefficientRule::Stable);
        session.Process(instance_->Target(), FloatStreamFormat(std::uint16_t(channels_), rate_),
                        filter, out.data(), std::int32_t(out.size() / std::size_t(channels_)));
        return out;
    }

    lv2::DistortionInstance& instance() { return *instance_; }

private:
    int channels_;
    std::uint32_t rate_;
    std::unique_ptr<lv2::DistortionInstance> instance_;
    float controls_[lv2::kControlPorts];
};

std::vector<float> Sine(std::size_t frames, int channels, double hz, std::uint32_t rate,
                        double amplitude) {
    std::vector<float> s;
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s.push_back(float(amplitude * std::sin(6.283185307179586 * hz * double(i) / rate + c)));
    return s;
}

std::vector<float> Slice(const std::vector<float>& v, std::size_t from, std::size_t to) {
    return std::vector<float>(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(to));
}

// A 6 dB move of any gain, up or down, on a sine with exponents 1 (where the output is the gain
// times what it would be unmoved): from one sample to the next the applied gain changes by less
// than 0.1 dB, and it arrives at 6 dB exactly. The bands not moved are silenced where a band's
// gain moves, so that the output is that band's alone.
TEST(Lv2Glide, AGainMoveStepsByLessThanATenthOfADecibel) {
    const std::uint32_t gains[] = {2, 3, 4, 8};  // low, mid and high gain, output gain
    for (const std::uint32_t rate : {44100u, 48000u}) {
        const std::vector<float> sine = Sine(rate / 5, 2, 997, rate, 0.2);
        const std::size_t moveAt = 3000;  // frames
        for (const std::uint32_t port : gains) {
            for (const float move : {6.0f, -6.0f}) {
                SCOPED_TRACE(std::string(lv2::kControlPortInfo[port].symbol) + " by " +
                             std::to_string(move) + " dB at " + std::to_string(rate) + " Hz");
                EffectState params = DefaultEffectState();
                params.Frequency = 1000;
                params.QWidth = 1;
                if (port != 8)
                    for (float EffectState::*band :
                         {&EffectState::LowGain, &EffectState::MidGain, &EffectState::HighGain})
                        if (band != kEffectParameterFields[port]) params.*band = 0;
                Driven still(2, rate), moved(2, rate);
                still.Set(params);
                moved.Set(params);
                const std::vector<float> before = Slice(sine, 0, 2 * moveAt),
                                         after = Slice(sine, 2 * moveAt, sine.size());
                still.Run(before, 256);
                moved.Run(before, 256);
                const std::vector<float> reference = still.Run(after, 256);
                moved.SetPort(port, move);
                const std::vector<float> out = moved.Run(after, 256);
                double steepest = 0, last = 0;
                for (std::size_t i = 0; i + 2 < out.size(); i += 2) {
                    // The left channel; where the reference is near a zero crossing its ratio
                    // says nothing.
                    if (std::fabs(reference[i]) < 1e-3f || std::fabs(reference[i + 2]) < 1e-3f)
                        continue;
                    const double a = double(out[i]) / reference[i],
                                 b = double(out[i + 2]) / reference[i + 2];
                    steepest = std::max(steepest, std::fabs(20 * std::log10(b / a)));
                    last = b;
                }
                EXPECT_LT(steepest, 0.1) << "dB from one sample to the next";
                EXPECT_NEAR(std::pow(10.0, move / 20.0), last, 1e-5);
                EXPECT_TRUE(moved.instance().AtRest());
            }
        }
    }
}

// However the controls move (each alone, all at once, again while a glide is under way), once
// the glide has ended the output is the core's from the memory the glide left, bit for bit.
TEST(Lv2Glide, AtRestAgainTheCoresBitsFromTheMemoryLeft) {
    const EffectState start = Settings()[3].params;  // crunch
    EffectState end = start;
    end.Frequency = 2500;
    end.QWidth = 0.3f;
    end.LowGain = float(DecibelGain(6));
    end.MidGain = 0;
    end.HighGain = float(DecibelGain(-20));
    end.LowDist = 12;
    end.MidDist = 2;
    end.HighDist = 1;
    end.OutGain = float(DecibelGain(-3));
    for (const int channels : {1, 2}) {
        for (std::uint32_t moved = 0; moved <= lv2::kParameterPorts; ++moved) {
            SCOPED_TRACE(
                std::string(channels == 1 ? "mono, " : "stereo, ") +
                (moved < lv2::kParameterPorts ? kEffectParameterNames[moved] : "every control"));
            EffectState target = start;
            if (moved < lv2::kParameterPorts)
                target.*kEffectParameterFields[moved] = end.*kEffectParameterFields[moved];
            else
                target = end;
            const std::vector<float> music = MusicSignal(12000, channels, 48000, 3);
            Driven plugin(channels, 48000);
            plugin.Set(start);
            plugin.Run(Slice(music, 0, 1000 * channels), 100);
            plugin.Set(target);
            plugin.Run(Slice(music, 1000 * channels, 1100 * channels), 100);
            EXPECT_FALSE(plugin.instance().AtRest());
            // Back again half way, then on to the target: a glide from wherever the last one was.
            plugin.Set(start);
            plugin.Run(Slice(music, 1100 * channels, 1400 * channels), 100);
            plugin.Set(target);
            plugin.Run(Slice(music, 1400 * channels, 3000 * channels), 77);
            ASSERT_TRUE(plugin.instance().AtRest());
            const std::vector<float> rest = Slice(music, 3000 * channels, music.size());
            const std::vector<float> core = plugin.CoreFromHere(rest);
            EXPECT_TRUE(SameSamples(core, plugin.Run(rest, 512)));
        }
    }
}

// Enabled off crossfades to the input and then passes it unchanged, bit for bit, while the filter
// runs on; on again crossfades back to the core's bits from the memory it kept. Neither fade
// steps: the output moves from one sample to the next by no more than the two signals do.
TEST(Lv2Glide, EnabledCrossfadesToTheInputAndBack) {
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(channels == 1 ? "mono" : "stereo");
        const std::uint32_t rate = 48000;
        const std::vector<float> music = MusicSignal(20000, channels, rate, 8);
        Driven plugin(channels, rate);
        plugin.Set(Settings()[3].params);
        const std::size_t c = std::size_t(channels);
        plugin.Run(Slice(music, 0, 2000 * c), 256);
        const std::vector<float> wetRef = plugin.CoreFromHere(Slice(music, 2000 * c, 4000 * c));
        plugin.SetPort(lv2::kEnabledPort, 0);
        const std::vector<float> fading = plugin.Run(Slice(music, 2000 * c, 4000 * c), 256);
        const std::vector<float> dry = Slice(music, 2000 * c, 4000 * c);
        double jump = 0, signals = 0;
        for (std::size_t i = c; i < fading.size(); ++i) {
            jump = std::max(jump, std::fabs(double(fading[i]) - fading[i - c]));
            signals = std::max({signals, std::fabs(double(wetRef[i]) - wetRef[i - c]),
                                std::fabs(double(dry[i]) - dry[i - c])});
        }
        EXPECT_LE(jump, signals * 1.1) << "a step in the crossfade";
        ASSERT_TRUE(plugin.instance().AtRest());
        EXPECT_TRUE(SameSamples(Slice(music, 4000 * c, 8000 * c),
                                plugin.Run(Slice(music, 4000 * c, 8000 * c), 300)));
        plugin.SetPort(lv2::kEnabledPort, 1);
        plugin.Run(Slice(music, 8000 * c, 10000 * c), 256);
        ASSERT_TRUE(plugin.instance().AtRest());
        const std::vector<float> rest = Slice(music, 10000 * c, music.size());
        const std::vector<float> core = plugin.CoreFromHere(rest);
        EXPECT_TRUE(SameSamples(core, plugin.Run(rest, 512)));
    }
}

}  // namespace
}  // namespace vemra::test
