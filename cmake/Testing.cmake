# GoogleTest for both trees. Natively the installed library; for Windows it is built from the
# installed sources (Debian's googletest package) with the cross compiler.
if(WIN32)
  find_path(VEMRA_GOOGLETEST_SOURCE googletest/include/gtest/gtest.h
            PATHS /usr/src /usr/local/src PATH_SUFFIXES googletest
            NO_CMAKE_FIND_ROOT_PATH REQUIRED
            DOC "GoogleTest's sources, built here for the Windows tree")
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VEMRA_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# vemra_add_gtest(NAME SOURCES... [LIBS libs...] [DISPLAY])
# Natively every case is its own CTest test. Under Wine one CTest test runs the whole program,
# since starting Wine for each case would cost more than the cases. The toolchain's emulator
# (scripts/wine-run) runs it, as it runs every Windows program of the tests; DISPLAY runs it
# under a virtual X display.
function(vemra_add_gtest name)
  cmake_parse_arguments(arg "DISPLAY" "" "LIBS" ${ARGN})
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest_main)
  if(WIN32)
    add_test(NAME ${name} COMMAND ${name})
    if(arg_DISPLAY)
      set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
                   ${CMAKE_CROSSCOMPILING_EMULATOR} --display)
      # Display programs share a prefix of their own, one at a time (see scripts/wine-run).
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK vemra_display)
    endif()
    # A program that hangs under Wine fails instead of holding the run. A program that dies
    # under Wine (a stack overflow, say) can end with status 0, so the verdict is GoogleTest's
    # own: its closing "PASSED" line, and no "FAILED" one.
    set_tests_properties(${name} PROPERTIES TIMEOUT 300
      PASS_REGULAR_EXPRESSION "\\[  PASSED  \\]"
      FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30)
  endif()
endfunction()
