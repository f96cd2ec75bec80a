// The peer mode of vemra-bench (native tree only): our LV2 plug-ins and the installed LV2
// three-band and multiband distortions, hosted alike through lilv, in ns per sample.
//   vemra-bench --peers [--seconds S] [--repetitions N] [--tsv FILE]
#pragma once

namespace vemra::bench {

// Prints the table (Markdown) and, with --tsv, writes its numbers for the bar chart. Returns 0,
// 1 when ours through lilv does not give the core's bits or a plug-in cannot be hosted, 2 for
// bad arguments.
int RunPeerBenchmark(int argc, char** argv);

}  // namespace vemra::bench
