# Cross toolchain for the 32-bit Windows tree, run under 32-bit Wine (scripts/wine-run).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(triple i686-w64-mingw32)
set(runner wine-run)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)

# True double arithmetic: SSE2, never x87 extended precision, which would change results.
set(CMAKE_C_FLAGS_INIT   "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
