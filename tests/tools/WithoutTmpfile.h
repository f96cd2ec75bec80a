// The runner of WithoutTmpfile.cpp, for the tests of vemra-render that reach its named
// temporaries: it runs a program as on a file system without O_TMPFILE, and exits with
// status 77 where that cannot be arranged.
#pragma once

namespace vemra::test {

inline constexpr const char* kWithoutTmpfile = WITHOUT_TMPFILE_PATH;

}  // namespace vemra::test
