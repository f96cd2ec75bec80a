// The benchmark's cases and report, shared by its two runners: Google Benchmark natively
// (GoogleBenchMain.cpp) and a small timing loop of our own in the Windows tree
// (PlainBenchMain.cpp), where Google Benchmark is not available.
//
// Every case runs the production kernel and the plain reference on the same music-like signal
// in the same buffers; the report gives ns per sample, samples per second, the ratio
// reference / production, the floor (the filter recursion alone, which no kernel can beat),
// the fallbacks to pow, and ends with the bit check of production against reference.
// Portable: no Windows header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "DistortionKernel.h"
#include "KernelPass.h"

namespace vemra::bench {

enum class Kernel { Production, Reference, Floor };

struct BenchCase {
    std::string name;
    EffectState params;
    std::uint16_t channels;
    std::int32_t frames;  // per buffer
    bool silenceTail;     // the signal is the silence after a burst; else music
    bool hasFloor;        // the report also gives the floor for this case
};

// The cases of the benchmark, in report order.
std::vector<BenchCase> Cases();

// One case's input, ready to run: the samples and the filter memory to start from (after the
// burst, for a silence tail).
struct CaseInput {
    std::vector<float> samples;
    FilterState start;
    std::size_t frameCount;
};

// `seconds` of signal at 48 kHz.
CaseInput Prepare(const BenchCase& c, double seconds);

// The buffer a run works on, and the filter memory and settings it carries, as the effect
// object carries them from buffer to buffer.
struct Workspace {
    std::vector<float> samples;
    FilterState filter;
    SettingsCache settings;
};

// Puts the case's input and starting memory into the workspace.
void Reset(const CaseInput& input, Workspace& work);

// [any thread] Runs one kernel over the workspace in place, buffer by buffer. Returns the
// production kernel's fallbacks and retries (none for the others).
KernelRun Process(Kernel kernel, const BenchCase& c, Workspace& work, ShapingIsa isa);

// Production against reference over the whole input: whether every sample and the final
// memories have the same bits, and the production kernel's fallbacks and retries.
struct BitCheck {
    bool identical;
    KernelRun counts;
    std::size_t firstDifference;  // sample index, when not identical
};
BitCheck CheckBits(const BenchCase& c, const CaseInput& input, ShapingIsa isa);

// What one case measured, in ns per sample (the floor negative where there is none).
struct CaseResult {
    double referenceNs = 0, productionNs = 0, floorNs = -1;
    std::size_t samples = 0;  // per run
    BitCheck bits{true, {}, 0};
};

// The table, then the bit check. Returns whether every case gave identical bits.
bool Report(std::FILE* out, const std::vector<BenchCase>& cases,
            const std::vector<CaseResult>& results, ShapingIsa isa);

// The name of the shaping pass that `isa` selects on this CPU.
const char* ShapingName(ShapingIsa isa);

}  // namespace vemra::bench
