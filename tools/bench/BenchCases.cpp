/*
 * Builds the benchmark cases, prepares their input, runs it through a chosen kernel and compares
 * and prints the results. Prepare turns a case into samples and a starting filter memory, which
 * Reset copies into a Workspace. Process then works on that copy in blocks, changing it as it
 * goes, so Reset has to come before each run that should start from the same point. CheckBits does
 * this once for the fast pass and once for the plain kernel and compares the bits. The times that
 * Report prints are measured by the caller.
 */
#include "BenchCases.h"

#include <cmath>
#include <cstring>

#include "KernelPass.h"  // RunFilterOnly, for the floor
#include "MusicSignal.h"
#include "PlainKernel.h"  // FilterCoefficient

namespace vemra::bench {

namespace {

constexpr std::uint32_t kRate = 48000;

// Changes only the three bands' exponents; gains, frequency and the rest stay at their defaults,
// so cases built from it differ in curve shape alone.
EffectState Exponents(float low, float mid, float high) {
    EffectState p = DefaultEffectState();
    p.LowDist = low;
    p.MidDist = mid;
    p.HighDist = high;
    return p;
}

// The filter recursion alone, as the kernel runs it, with nothing shaped or written back: what
// every exact kernel must at least do.
void FilterOnly(const EffectState& params, const StreamFormat& format, FilterState& filter,
                const float* samples, std::int32_t frames, InstructionSet kernel) {
    // Only what the filter reads: the bands' curves are no part of the floor.
    KernelSettings settings{};
    settings.params = params;
    settings.coefficient = FilterCoefficient(kPi, params.Frequency, format.nSamplesPerSec);
    settings.f = settings.coefficient;
    settings.qWidth = params.QWidth;
    // Any channel count other than 1 is treated as stereo. The length passed on is in samples, not
    // frames: 512 stereo frames become 1024.
    const bool stereo = format.nChannels != 1;
    RunFilterOnly(settings, filter, samples, std::size_t(frames) * (stereo ? 2 : 1), stereo,
                  kernel);
}

}  // namespace

std::vector<BenchCase> Cases() {
    EffectState heavy = Exponents(2, 7, 30);
    heavy.LowGain = 10;
    heavy.MidGain = 16;
    heavy.HighGain = 25;
    heavy.OutGain = 0.35f;
    std::vector<BenchCase> cases;
    // Two channel counts times three block sizes give six cases, the only ones that set the last
    // flag of BenchCase.
    for (std::uint16_t channels : {1, 2})
        for (std::int32_t frames : {64, 512, 4096})
            cases.push_back({std::string("defaults, ") + (channels == 1 ? "mono" : "stereo") +
                                 ", " + std::to_string(frames),
                             DefaultEffectState(), channels, frames, false, true});
    const struct {
        const char* name;
        EffectState params;
    } shapes[] = {
        {"exponents 2", Exponents(2, 2, 2)},           {"exponents 7", Exponents(7, 7, 7)},
        {"exponents 30", Exponents(30, 30, 30)},       {"exponents 3/12/25", Exponents(3, 12, 25)},
        {"exponent 2.5", Exponents(2.5f, 2.5f, 2.5f)},
    };
    // Five shapes in mono and stereo add ten cases, all at 512 frames, so the exponents can be
    // compared at one block size.
    for (const auto& s : shapes)
        for (std::uint16_t channels : {1, 2})
            cases.push_back(
                {std::string(s.name) + ", " + (channels == 1 ? "mono" : "stereo") + ", 512",
                 s.params, channels, 512, false, false});
    cases.push_back({"heavy gain, stereo, 512", heavy, 2, 512, false, false});
    cases.push_back(
        {"silence tail, defaults, stereo, 512", DefaultEffectState(), 2, 512, true, false});
    cases.push_back(
        {"silence tail, exponents 7, stereo, 512", Exponents(7, 7, 7), 2, 512, true, false});
    return cases;
}

CaseInput Prepare(const BenchCase& c, double seconds) {
    CaseInput in;
    // The fraction is cut off: 0.5 seconds gives 24000 frames, and anything shorter than one frame
    // gives none.
    in.frameCount = std::size_t(seconds * kRate);
    in.start = FilterState{};
    if (!c.silenceTail) {
        in.samples = test::MusicSignal(in.frameCount, c.channels, kRate, 2024);
        return in;
    }
    // A tenth of a second of loud noise, run through the kernel beforehand: the case is the
    // silence after it, while the memories decay towards subnormal values.
    std::vector<float> burst = test::BurstThenSilence(kRate / 10, kRate / 10, c.channels, 2025);
    // The samples of this run are thrown away; what counts is in.start, which carries the memory
    // left by the noise. It is computed once, so all passes measured on this input start from the
    // same state.
    StreamSession().Process(c.params, FloatStreamFormat(c.channels, kRate), in.start, burst.data(),
                            std::int32_t(kRate / 10));
    // Samples are interleaved, so the silence needs one zero per channel in each frame.
    in.samples.assign(in.frameCount * c.channels, 0.0f);
    return in;
}

// Plain overrides the requested kernel. A floor measurement gets a session too, but Process does
// not use it.
StreamSession SessionFor(Measured measured, InstructionSet kernel) {
    return StreamSession(measured == Measured::Plain ? InstructionSet::Plain : kernel);
}

void Reset(const CaseInput& input, Workspace& work) {
    work.samples = input.samples;
    work.filter = input.start;
    // A new session drops what the last run left behind, counters included, while Choice keeps the
    // same kernel selected.
    work.session = StreamSession(work.session.Choice());
}

void Process(Measured measured, const BenchCase& c, Workspace& work, InstructionSet kernel) {
    const StreamFormat format = FloatStreamFormat(c.channels, kRate);
    const std::size_t frameCount = work.samples.size() / c.channels;
    // The last block may be shorter: 48000 frames in blocks of 512 make 93 full blocks and one of
    // 384. The filter memory passes from block to block, as in a running stream.
    for (std::size_t at = 0; at < frameCount; at += std::size_t(c.frames)) {
        const std::int32_t n =
            std::int32_t(std::min<std::size_t>(std::size_t(c.frames), frameCount - at));
        float* buffer = work.samples.data() + at * c.channels;
        // The floor pass only advances the filter and leaves the samples as they were.
        if (measured == Measured::Floor)
            FilterOnly(c.params, format, work.filter, buffer, n, kernel);
        else
            work.session.Process(c.params, format, work.filter, buffer, n);
    }
}

BitCheck CheckBits(const BenchCase& c, const CaseInput& input, InstructionSet kernel) {
    // Both workspaces start empty and must go through Reset before Process, which takes its length
    // from the samples.
    Workspace fast{{}, {}, SessionFor(Measured::FastPass, kernel)};
    Workspace plain{{}, {}, SessionFor(Measured::Plain, kernel)};
    Reset(input, fast);
    Reset(input, plain);
    Process(Measured::FastPass, c, fast, kernel);
    Process(Measured::Plain, c, plain, kernel);
    // The fallback and retry counts come from the fast session only.
    BitCheck check{true, fast.session.Fallbacks(), fast.session.Retries(), 0};
    for (std::size_t i = 0; i < fast.samples.size(); ++i) {
        // Comparing bytes is stricter than ==: 0.0 and -0.0 count as different, while two NaNs
        // with the same bits count as equal. The index is into interleaved samples, so in stereo
        // 1025 is the second channel of frame 512.
        if (std::memcmp(&fast.samples[i], &plain.samples[i], sizeof(float)) != 0) {
            check.identical = false;
            check.firstDifference = i;
            return check;
        }
    }
    // The memories carry on into the next buffer: they must agree too.
    if (std::memcmp(&fast.filter, &plain.filter, sizeof(FilterState)) != 0) {
        check.identical = false;
        // One past the last sample index, which marks a difference found in the filter memory
        // only.
        check.firstDifference = fast.samples.size();
    }
    return check;
}

const char* PassName(InstructionSet kernel) {
    // Names the set that InstructionSetFor returns, which need not be the one requested. Values
    // other than the two listed get the name of the build target's baseline.
    switch (InstructionSetFor(kernel)) {
    case InstructionSet::Avx512:
        return "AVX-512";
    case InstructionSet::Avx2:
        return "AVX2 and FMA";
    default:
        break;
    }
#if defined(__i386__) || defined(__x86_64__)
    return "SSE2";
#else
    return "portable vectors";
#endif
}

bool Report(std::FILE* out, const std::vector<BenchCase>& cases,
            const std::vector<CaseResult>& results, InstructionSet kernel) {
    std::fprintf(out, "\nFast pass (%s) against the plain kernel\n\n", PassName(kernel));
    std::fprintf(out, "%-40s %9s %9s %8s %10s %9s %8s %9s %8s\n", "case", "plain ns", "fast ns",
                 "ratio", "Msample/s", "floor ns", "/floor", "fallback", "retries");
    std::fprintf(out, "%-40s %9s %9s %8s %10s %9s %8s %9s %8s\n", "", "/sample", "/sample",
                 "plain/fast", "fast", "/sample", "", "per 1M", "per 1M");
    bool identical = true;
    std::size_t samples = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Results are matched to cases by position, so both vectors must be in the same order and
        // results at least as long.
        const CaseResult& r = results[i];
        char floor[16] = "", overFloor[16] = "";
        // Without a floor time both columns stay blank, which also avoids dividing by zero.
        if (r.floorNs > 0) {
            std::snprintf(floor, sizeof floor, "%.2f", r.floorNs);
            std::snprintf(overFloor, sizeof overFloor, "%.2fx", r.fastNs / r.floorNs);
        }
        // Nanoseconds per sample turn into millions of samples per second as 1000 / ns: 2 ns is
        // 500. Fallbacks and retries are scaled to a million samples, so 3 in 96000 prints as 31
        // in the fallback column.
        std::fprintf(out, "%-40s %9.2f %9.2f %7.1fx %10.1f %9s %8s %9.0f %8.1f\n",
                     cases[i].name.c_str(), r.plainNs, r.fastNs, r.plainNs / r.fastNs,
                     1e3 / r.fastNs, floor, overFloor,
                     1e6 * double(r.bits.fallbacks) / double(r.samples),
                     1e6 * double(r.bits.retries) / double(r.samples));
        identical = identical && r.bits.identical;
        samples += r.samples;
    }
    std::fprintf(out, "\n");
    if (identical) {
        std::fprintf(out,
                     "Bit check: the fast pass and the plain kernel gave identical bits in all %zu "
                     "cases (%zu samples).\n",
                     cases.size(), samples);
    } else {
        // Lists every case that differed, not just the first.
        for (std::size_t i = 0; i < cases.size(); ++i)
            if (!results[i].bits.identical)
                std::fprintf(out, "Bit check FAILED: %s differs first at sample %zu.\n",
                             cases[i].name.c_str(), results[i].bits.firstDifference);
    }
    // An empty list of cases also gives true.
    return identical;
}

}  // namespace vemra::bench
