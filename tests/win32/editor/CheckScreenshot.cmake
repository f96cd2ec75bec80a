# vemra-host edit --screenshot, run as a user runs it: it must exit 0 and leave a 24-bit BMP the
# size of the editor window (the page alone is wider than 300 and taller than 400 pixels). The
# state comes as --state=FILE, which edit reads as render does.
#   cmake -DRUNNER=... -DHOST=vemra-host.exe -DSTATE=... -DOUT=shot.bmp -P CheckScreenshot.cmake
file(REMOVE ${OUT})
execute_process(
  COMMAND ${RUNNER} --display ${HOST} edit --state=${STATE} --screenshot ${OUT}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "vemra-host edit --screenshot: got exit status ${status}, expected 0")
endif()
if(NOT EXISTS ${OUT})
  message(FATAL_ERROR "vemra-host edit --screenshot wrote no ${OUT}")
endif()
file(READ ${OUT} header LIMIT 30 HEX)
string(SUBSTRING "${header}" 0 4 magic)
string(SUBSTRING "${header}" 56 4 bits)
if(NOT magic STREQUAL "424d" OR NOT bits STREQUAL "1800")
  message(FATAL_ERROR "${OUT}: got header ${header}, expected a 24-bit BMP")
endif()
# Width and height, little-endian 32-bit at bytes 18 and 22.
foreach(field width:36 height:44)
  string(REPLACE ":" ";" parts ${field})
  list(GET parts 0 name)
  list(GET parts 1 at)
  string(SUBSTRING "${header}" ${at} 8 le)
  string(SUBSTRING "${le}" 0 2 b0)
  string(SUBSTRING "${le}" 2 2 b1)
  math(EXPR value "0x${b1}${b0}")
  set(${name} ${value})
endforeach()
if(width LESS 300 OR height LESS 400)
  message(FATAL_ERROR "${OUT}: got ${width} x ${height} pixels, expected the editor window")
endif()
message(STATUS "${OUT}: ${width} x ${height}")
