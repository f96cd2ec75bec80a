# The validator's generic battery and the host kit link no code of the portable core: no symbol
# they leave for the linker to find is one of the core's (namespace vemra, outside the
# battery's own vemra::validate). Run as cmake -DNM=... -DLIBRARIES="a.a;b.a" -P this file.
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND ${NM} -C -u ${library} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot list the undefined symbols of ${library}")
  endif()
  string(REGEX MATCHALL "[^\n]*vemra::[^\n]*" wanted "${symbols}")
  list(FILTER wanted EXCLUDE REGEX "vemra::validate::")
  if(wanted)
    list(REMOVE_DUPLICATES wanted)
    string(REPLACE ";" "\n" wanted "${wanted}")
    message(FATAL_ERROR "${library} needs code of the core:\n${wanted}")
  endif()
endforeach()
