// Whether two of a render's files are one, over POSIX: by device and inode, whether each is
// named or is a standard stream the shell opened, so that `vemra-render in.wav - 1<>in.wav`
// is seen for what it is before anything is written (as cat sees "input file is output file").
#pragma once

#include "DistinctFiles.h"

namespace vemra::render {

// [main thread] SameFile for two names; for a standard stream the file its descriptor is open
// on, as long as it is open. Two outputs to standard output are one. A character device (a
// terminal, /dev/null) takes any number of readers and writers.
bool SameRenderFile(const RenderFile& a, const RenderFile& b);

}  // namespace vemra::render
