# The DLL as built, read with objdump: an image for its tree's machine (pei-i386 or pei-x86-64),
# and in the 64-bit tree no aligned 32- or 64-byte vector move to or from the stack. Windows
# x64 aligns the stack to 16 bytes only, and g++ does not realign it there, so such a move in
# the AVX2 or AVX-512 pass would fault in a host's thread on every other call or so.
#   cmake -DOBJDUMP=... -DDLL=VemraKalidor.dll -DFORMAT=pei-x86-64 -P CheckDllImage.cmake
execute_process(COMMAND ${OBJDUMP} -f ${DLL} OUTPUT_VARIABLE header RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT header MATCHES "file format ${FORMAT}\n")
  message(FATAL_ERROR "objdump -f ${DLL}: got\n${header}expected file format ${FORMAT}")
endif()
if(FORMAT STREQUAL "pei-x86-64")
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${DLL} OUTPUT_VARIABLE code)
  string(REGEX MATCHALL
    "[^\n]*\tv?mov(apd|aps|dqa|dqa32|dqa64|ntdq|ntpd|ntps) +[^\n]*%[yz]mm[^\n]*\\(%r(sp|bp)\\)[^\n]*|[^\n]*\tv?mov(apd|aps|dqa|dqa32|dqa64) +[^\n]*\\(%r(sp|bp)\\)[^\n]*%[yz]mm[^\n]*"
    aligned "${code}")
  list(LENGTH aligned count)
  if(count GREATER 0)
    list(JOIN aligned "\n" lines)
    message(FATAL_ERROR "${DLL}: ${count} aligned vector moves on the stack, expected none:\n${lines}")
  endif()
endif()
