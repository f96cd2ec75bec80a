// The peer mode of vemra-bench (native tree only): our LV2 plug-ins and the installed LV2
// three-band and multiband distortions, hosted alike through lilv, in ns per sample, and ours
// over mda Bandisto round by round.
//   vemra-bench --peers [--seconds S] [--rounds N] [--tsv FILE] [--compare LV2_DIR]
// --compare also hosts the plug-ins of another build of ours (its lib/lv2 folder), in a lilv
// world of their own, and gives this build over that one the same way.
#pragma once

namespace vemra::bench {

// Prints the table (Markdown) and, with --tsv, writes its numbers for the bar chart. Returns 0,
// 1 when ours through lilv does not give the core's bits or a plug-in cannot be hosted, 2 for
// bad arguments.
int RunPeerBenchmark(int argc, char** argv);

}  // namespace vemra::bench
