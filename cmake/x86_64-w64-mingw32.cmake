# Cross toolchain for the 64-bit Windows tree, for 64-bit hosts (Debian's mingw-w64, posix thread
# model, so that std::thread and std::mutex exist for the tests). SSE2 is the x86-64 baseline and
# its doubles are true doubles, so no floating-point flags are needed beyond the project's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER  ${triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Self-contained binaries, as in the 32-bit tree.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# How a Windows program runs here: under 64-bit Wine, in this tree's own prefix.
get_filename_component(VEMRA_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine64-run ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VEMRA_WINE_RUN})
