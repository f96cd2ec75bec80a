# What both Windows toolchains share (Debian's mingw-w64, posix thread model, so that std::thread
# and std::mutex exist for the tests): the compilers of `triple`, its root, self-contained
# binaries, and `runner` as the way every Windows program of the tests runs here.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER   ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER  ${triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Self-contained binaries: no mingw runtime DLLs beside them. -static also takes in the thread
# library that the posix model's C++ runtime needs, so only system DLLs are imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# How a Windows program runs here: under Wine, in the tree's own prefix. The tests take it from
# here alone: CTest puts it before every test program, and the script-driven tests get it as
# their first argument.
get_filename_component(VEMRA_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../scripts/${runner} ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VEMRA_WINE_RUN})
