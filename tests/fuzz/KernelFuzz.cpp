// The fast pass and the plain kernel against the tests' oracle, bit for bit, on whatever the
// fuzzer makes of the bytes: two parameter sets switched at a chosen buffer, mono or stereo, a
// rate, a buffer size, an instruction set and a rounding mode, then the samples.
#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "StreamSession.h"
#include "ReferenceKernel.h"

namespace {

struct Bytes {
    const std::uint8_t* p;
    std::size_t n;
    template <typename T>
    T Take() {
        T v{};
        const std::size_t k = n < sizeof v ? n : sizeof v;
        std::memcpy(&v, p, k);
        p += k;
        n -= k;
        return v;
    }
};

bool SameBits(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vemra;
    Bytes in{data, size};
    EffectState params[2];
    for (EffectState& p : params) {
        float fields[kEffectParameterCount];
        for (float& f : fields) f = in.Take<float>();
        LoadEffectState(p, fields, sizeof fields);
    }
    const std::uint8_t shape = in.Take<std::uint8_t>();
    const std::uint16_t channels = (shape & 1) ? 2 : 1;
    static const std::uint32_t kRates[] = {44100, 48000, 96000, 192000, 44001, 1000000};
    const std::uint32_t rate = kRates[(shape >> 1) % 6];
    static const InstructionSet kFastPasses[] = {InstructionSet::Auto, InstructionSet::Baseline,
                                                 InstructionSet::Avx2, InstructionSet::Avx512};
    const InstructionSet kernel = kFastPasses[(shape >> 4) & 3];
    static const int kRounding[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
    const int rounding = kRounding[(shape >> 6) & 3];
    const std::int32_t block = 1 + in.Take<std::uint8_t>() % 67;
    const std::size_t switchAt = in.Take<std::uint8_t>();

    std::vector<float> samples(in.n / 4);
    if (!samples.empty()) std::memcpy(samples.data(), in.p, samples.size() * 4);
    samples.resize(samples.size() / channels * channels);
    std::vector<float> want = samples, plainOut = samples;
    const StreamFormat format = FloatStreamFormat(channels, rate);

    // The kernels run under the host's rounding mode and must not follow it; the oracle runs
    // under the default.
    FilterState fast{}, plain{}, reference{};
    StreamSession fastSession(kernel), plainSession(InstructionSet::Plain);
    const std::size_t frames = samples.size() / channels;
    std::size_t buffer = 0;
    for (std::size_t at = 0; at < frames; at += std::size_t(block), ++buffer) {
        const std::int32_t n = std::int32_t(std::min<std::size_t>(std::size_t(block), frames - at));
        const EffectState& p = params[buffer >= switchAt ? 1 : 0];
        std::fesetround(rounding);
        fastSession.Process(p, format, fast, samples.data() + at * channels, n);
        plainSession.Process(p, format, plain, plainOut.data() + at * channels, n);
        std::fesetround(FE_TONEAREST);
        reference::ProcessBuffer(p, format, kPi, reference, want.data() + at * channels, n);
    }
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (!SameBits(samples[i], want[i]) || !SameBits(plainOut[i], want[i])) {
            std::fprintf(stderr, "sample %zu differs (%s)\n", i,
                         SameBits(plainOut[i], want[i]) ? "fast pass" : "plain kernel");
            std::abort();
        }
    for (const FilterState* filter : {&fast, &plain})
        for (int c = 0; c < 2; ++c)
            if (!SameBits(filter->LowMemory[c], reference.LowMemory[c]) ||
                !SameBits(filter->BandMemory[c], reference.BandMemory[c]))
                std::abort();
    return 0;
}
