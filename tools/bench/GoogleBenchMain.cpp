// vemra-bench: the fast pass against the plain kernel, with Google Benchmark.
//   vemra-bench [--baseline | --avx2] [Google Benchmark flags, e.g. --benchmark_filter=2.5]
//   vemra-bench --peers [...]   our LV2 plug-ins beside the installed peers (PeerBench.h)
// --baseline measures the SSE2 pass even where the CPU has more, --avx2 the AVX2 pass
// where the CPU has AVX-512. Unless told otherwise,
// every benchmark runs three times, the repetitions of all of them interleaved at random, and
// the summary takes the medians: a machine whose speed drifts during the run then slows both
// kernels of a case alike. The summary table and the bit check follow Google Benchmark's own
// report; the exit status is 1 if any case's bits differ.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BenchCases.h"
#include "PeerBench.h"

namespace {

using namespace vemra;
using namespace vemra::bench;

// Google Benchmark's console report, and each run's real time per iteration, in ns.
class Collector : public benchmark::ConsoleReporter {
public:
    Collector() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            std::string name = run.run_name.str();
            const std::string suffix = "/real_time";
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                name.erase(name.size() - suffix.size());
            // A median replaces the single runs it summarises.
            if (median || medians.count(name) == 0)
                times[name] = run.GetAdjustedRealTime() * 1e9 /
                              benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (median) medians.insert(name);
        }
    }
    std::map<std::string, double> times;
    std::set<std::string> medians;
};

const char* MeasuredName(Measured k) {
    return k == Measured::FastPass ? "fast" : k == Measured::Plain ? "plain" : "floor";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--peers") == 0) return RunPeerBenchmark(argc, argv);
    InstructionSet kernel = InstructionSet::Auto;
    std::vector<char*> args;
    bool repetitionsGiven = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--baseline") == 0) {
            kernel = InstructionSet::Baseline;
            continue;
        }
        if (std::strcmp(argv[i], "--avx2") == 0) {
            kernel = InstructionSet::Avx2;
            continue;
        }
        repetitionsGiven =
            repetitionsGiven || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
        args.push_back(argv[i]);
    }
    char repetitions[] = "--benchmark_repetitions=3";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    if (!repetitionsGiven) {
        args.insert(args.begin() + 1, {repetitions, interleave, aggregatesOnly});
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

    const std::vector<BenchCase> cases = Cases();
    std::vector<CaseInput> inputs;
    for (const BenchCase& c : cases) inputs.push_back(Prepare(c, c.silenceTail ? 4.0 : 2.0));

    for (std::size_t i = 0; i < cases.size(); ++i) {
        for (Measured measured : {Measured::Plain, Measured::FastPass, Measured::Floor}) {
            if (measured == Measured::Floor && !cases[i].hasFloor) continue;
            const BenchCase* c = &cases[i];
            const CaseInput* input = &inputs[i];
            const double samples = double(input->samples.size());
            benchmark::RegisterBenchmark(
                (c->name + "/" + MeasuredName(measured)).c_str(),
                [=](benchmark::State& state) {
                    Workspace work{{}, {}, SessionFor(measured, kernel)};
                    for (auto _ : state) {
                        state.PauseTiming();
                        Reset(*input, work);
                        state.ResumeTiming();
                        Process(measured, *c, work, kernel);
                        benchmark::DoNotOptimize(work.filter);
                    }
                    state.counters["ns/sample"] = benchmark::Counter(
                        samples * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                            benchmark::Counter::kInvert);
                    state.counters["samples/s"] =
                        benchmark::Counter(samples, benchmark::Counter::kIsIterationInvariantRate);
                })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }

    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    std::vector<CaseResult> results(cases.size());
    std::vector<BenchCase> timedCases;
    std::vector<CaseResult> timedResults;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto find = [&](Measured k) {
            const auto it = collector.times.find(cases[i].name + "/" + MeasuredName(k));
            return it == collector.times.end() ? -1.0 : it->second;
        };
        CaseResult r;
        r.samples = inputs[i].samples.size();
        r.plainNs = find(Measured::Plain) / double(r.samples);
        r.fastNs = find(Measured::FastPass) / double(r.samples);
        const double floor = find(Measured::Floor);
        r.floorNs = floor > 0 ? floor / double(r.samples) : -1;
        if (r.plainNs <= 0 || r.fastNs <= 0) continue;  // filtered out
        r.bits = CheckBits(cases[i], inputs[i], kernel);
        timedCases.push_back(cases[i]);
        timedResults.push_back(r);
    }
    return Report(stdout, timedCases, timedResults, kernel) ? 0 : 1;
}
