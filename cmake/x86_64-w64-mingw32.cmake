# Cross toolchain for the 64-bit Windows tree, for 64-bit hosts, run under 64-bit Wine
# (scripts/wine64-run). SSE2 is the x86-64 baseline and its doubles are true doubles, so no
# floating-point flags are needed beyond the project's own.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(runner wine64-run)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
