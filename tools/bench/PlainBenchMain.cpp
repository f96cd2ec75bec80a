// vemra-bench.exe: the benchmark's cases and report, timed by a small loop of our own (the
// Windows tree has no Google Benchmark).
//   vemra-bench [--baseline | --avx2] [--min-time SECONDS] [--filter TEXT] [--smoke]
// Each kernel of each case runs over the whole signal until --min-time has passed (0.5 s by
// default) and the mean time of a run is reported. --smoke runs every case once on a short
// signal: the bit check alone, quick enough for the tests. Exit status 1 if any bits differ.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchCases.h"

namespace {

using namespace vemra;
using namespace vemra::bench;

// Mean ns of one run of the kernel over the case's input.
double TimeKernel(Measured measured, const BenchCase& c, const CaseInput& input,
                  InstructionSet kernel, double minSeconds) {
    typedef std::chrono::steady_clock Clock;
    Workspace work{{}, {}, SessionFor(measured, kernel)};
    double total = 0;
    int runs = 0;
    do {
        Reset(input, work);
        const Clock::time_point start = Clock::now();
        Process(measured, c, work, kernel);
        total += std::chrono::duration<double>(Clock::now() - start).count();
        ++runs;
    } while (total < minSeconds);
    return total * 1e9 / runs;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: vemra-bench [--baseline | --avx2] [--min-time SECONDS] [--filter TEXT]"
                 " [--smoke]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    InstructionSet kernel = InstructionSet::Auto;
    double minSeconds = 0.5;
    bool smoke = false;
    std::string filter;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--baseline") == 0) {
            kernel = InstructionSet::Baseline;
        } else if (std::strcmp(argv[i], "--avx2") == 0) {
            kernel = InstructionSet::Avx2;
        } else if (std::strcmp(argv[i], "--smoke") == 0) {
            smoke = true;
        } else if (std::strcmp(argv[i], "--min-time") == 0 && i + 1 < argc) {
            char* end = nullptr;
            minSeconds = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(minSeconds >= 0)) return Usage();
        } else if (std::strcmp(argv[i], "--filter") == 0 && i + 1 < argc) {
            filter = argv[++i];
        } else {
            return Usage();
        }
    }
    if (smoke) minSeconds = 0;

    std::vector<BenchCase> cases;
    std::vector<CaseResult> results;
    for (const BenchCase& c : Cases()) {
        if (!filter.empty() && c.name.find(filter) == std::string::npos) continue;
        const double seconds = smoke ? (c.silenceTail ? 0.2 : 0.05) : (c.silenceTail ? 4.0 : 2.0);
        const CaseInput input = Prepare(c, seconds);
        CaseResult r;
        r.samples = input.samples.size();
        const auto nsPerSample = [&](Measured measured) {
            return TimeKernel(measured, c, input, kernel, minSeconds) / double(r.samples);
        };
        r.plainNs = nsPerSample(Measured::Plain);
        r.fastNs = nsPerSample(Measured::FastPass);
        if (c.hasFloor) r.floorNs = nsPerSample(Measured::Floor);
        r.bits = CheckBits(c, input, kernel);
        // Progress, one line a case; the table follows at the end.
        std::fprintf(stderr, "%-40s plain %8.2f ns, fast %8.2f ns, bits %s\n", c.name.c_str(),
                     r.plainNs, r.fastNs, r.bits.identical ? "identical" : "DIFFER");
        cases.push_back(c);
        results.push_back(r);
    }
    if (cases.empty()) {
        std::fprintf(stderr, "vemra-bench: no case matches \"%s\"\n", filter.c_str());
        return 2;
    }
    return Report(stdout, cases, results, kernel) ? 0 : 1;
}
