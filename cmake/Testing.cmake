# GoogleTest for both trees. Natively Debian's libgtest; for Windows it is built from Debian's
# sources with the cross compiler.
if(WIN32)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# vemra_add_gtest(NAME SOURCES... [LIBS libs...] [DISPLAY])
# Natively every case is its own CTest test. Under Wine one CTest test runs the whole program,
# since starting Wine for each case would cost more than the cases; DISPLAY runs it under a
# virtual X display.
function(vemra_add_gtest name)
  cmake_parse_arguments(arg "DISPLAY" "" "LIBS" ${ARGN})
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest_main)
  if(WIN32)
    set(runner ${PROJECT_SOURCE_DIR}/scripts/wine-run)
    if(arg_DISPLAY)
      add_test(NAME ${name} COMMAND ${runner} --display $<TARGET_FILE:${name}>)
      # Display programs share a prefix of their own, one at a time (see scripts/wine-run).
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK vemra_display)
    else()
      add_test(NAME ${name} COMMAND ${runner} $<TARGET_FILE:${name}>)
    endif()
    # A program that hangs under Wine fails instead of holding the run.
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30)
  endif()
endfunction()
