// vemra-lv2-glide-bench: what a glide costs. Runs the stereo plug-in's instance at 48 kHz in
// blocks of 512 frames on a music-like signal: at rest (the core alone), with Output gain moved
// at every block (so that it glides all the time, a sample at a time through the plain kernel's
// step), and with every control moved at every block. Prints ns per sample (a stereo frame is
// two), the median of 11 interleaved passes of 10 s of sound each. Not part of the tests: a
// timing belongs here.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "DistortionInstance.h"
#include "FixedFloatingPoint.h"
#include "PluginPorts.h"

namespace {

using namespace vemra;

VEMRA_FIXED_FP_WORK void RunInstance(lv2::DistortionInstance* instance, std::uint32_t frames) {
    instance->Run(frames);
}

enum class Moving { Nothing, OutputGain, Everything };

double NanosecondsPerSample(Moving moving, const std::vector<float>& left,
                            const std::vector<float>& right) {
    constexpr std::uint32_t kRate = 48000, kBlock = 512;
    std::unique_ptr<lv2::DistortionInstance> instance =
        lv2::DistortionInstance::Create(2, kRate, kBlock);
    float controls[lv2::kControlPorts];
    for (std::uint32_t i = 0; i < lv2::kControlPorts; ++i) {
        controls[i] = lv2::kControlPortInfo[i].deflt;
        instance->Connect(i, &controls[i]);
    }
    controls[3] = 12;  // mid gain
    controls[6] = 7;   // mid distortion
    std::vector<float> out[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    instance->Connect(lv2::AudioOutPort(2, 0), out[0].data());
    instance->Connect(lv2::AudioOutPort(2, 1), out[1].data());
    instance->Activate();
    const auto start = std::chrono::steady_clock::now();
    std::size_t block = 0;
    for (std::size_t at = 0; at + kBlock <= left.size(); at += kBlock, ++block) {
        const float wobble = (block & 1) ? 1.0f : -1.0f;  // half a decibel up and down
        if (moving != Moving::Nothing) controls[8] = wobble * 0.5f;
        if (moving == Moving::Everything) {
            controls[0] = 800 + 50 * wobble;
            controls[1] = 0.5f + 0.05f * wobble;
            for (std::uint32_t i : {2u, 3u, 4u}) controls[i] = 6 + wobble;
            for (std::uint32_t i : {5u, 6u, 7u}) controls[i] = 4 + wobble;
        }
        instance->Connect(lv2::AudioInPort(0), const_cast<float*>(left.data() + at));
        instance->Connect(lv2::AudioInPort(1), const_cast<float*>(right.data() + at));
        InFixedFloatingPoint(RunInstance, instance.get(), kBlock);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds * 1e9 / double(2 * block * kBlock);
}

}  // namespace

int main() {
    const std::size_t frames = 48000 * 10;
    std::vector<float> left(frames), right(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / 48000;
        left[i] =
            float(0.4 * std::sin(6.2831853 * 110 * t) + 0.2 * std::sin(6.2831853 * 1310 * t + 1));
        right[i] =
            float(0.4 * std::sin(6.2831853 * 165 * t) + 0.2 * std::sin(6.2831853 * 2210 * t + 2));
    }
    const struct {
        Moving moving;
        const char* name;
    } cases[] = {
        {Moving::Nothing, "at rest (the core)"},
        {Moving::OutputGain, "Output gain gliding all the time"},
        {Moving::Everything, "every control gliding all the time"},
    };
    std::vector<double> times[3];
    for (int pass = 0; pass < 11; ++pass)
        for (int c = 0; c < 3; ++c)
            times[c].push_back(NanosecondsPerSample(cases[c].moving, left, right));
    for (int c = 0; c < 3; ++c) {
        std::sort(times[c].begin(), times[c].end());
        std::printf("%-40s %7.2f ns per sample\n", cases[c].name, times[c][times[c].size() / 2]);
    }
    return 0;
}
