// The benchmark's cases and report, shared by its two runners: Google Benchmark natively
// (GoogleBenchMain.cpp) and a small timing loop of our own in the Windows tree
// (PlainBenchMain.cpp), where Google Benchmark is not available.
//
// Every case runs the fast pass and the plain kernel (the definition, PlainKernel.h) on the same
// music-like signal in the same buffers; the report gives ns per sample, samples per second, the
// ratio plain / fast, the floor (the filter recursion alone, which no kernel of this design can
// beat), the fallbacks to pow, and ends with the bit check of the fast pass against the plain
// kernel.
// Portable: no Windows header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "StreamSession.h"

namespace vemra::bench {

// What a case times: the fast pass, the plain kernel it must equal, or the floor.
enum class Measured { FastPass, Plain, Floor };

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

// The buffer a run works on, and the filter memory and session it carries, as the effect
// object carries them from buffer to buffer.
struct Workspace {
    std::vector<float> samples;
    FilterState filter;
    StreamSession session;
};

// The session a measurement runs on: the plain kernel, or the fast pass on `kernel`.
StreamSession SessionFor(Measured measured, InstructionSet kernel);

// Puts the case's input and starting memory into the workspace, and starts its session afresh.
void Reset(const CaseInput& input, Workspace& work);

// [any thread] Runs what is measured over the workspace in place, buffer by buffer, the fast
// pass on `kernel`.
void Process(Measured measured, const BenchCase& c, Workspace& work, InstructionSet kernel);

// The fast pass against the plain kernel over the whole input: whether every sample and the
// final memories have the same bits, and the fast pass's fallbacks and retries.
struct BitCheck {
    bool identical;
    std::uint64_t fallbacks, retries;
    std::size_t firstDifference;  // sample index, when not identical
};
BitCheck CheckBits(const BenchCase& c, const CaseInput& input, InstructionSet kernel);

// What one case measured, in ns per sample (the floor negative where there is none).
struct CaseResult {
    double plainNs = 0, fastNs = 0, floorNs = -1;
    std::size_t samples = 0;  // per run
    BitCheck bits{true, 0, 0, 0};
};

// The table, then the bit check. Returns whether every case gave identical bits.
bool Report(std::FILE* out, const std::vector<BenchCase>& cases,
            const std::vector<CaseResult>& results, InstructionSet kernel);

// The name of the fast pass that `kernel` selects on this CPU.
const char* PassName(InstructionSet kernel);

}  // namespace vemra::bench
