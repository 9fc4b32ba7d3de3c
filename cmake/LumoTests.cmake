# lumo_add_test(NAME PASS REGEX [WITH REGEX]... [WITHOUT REGEX]... [APART] COMMAND PROGRAM [ARGS...])
# A ctest entry judged by its status and by the line its program prints
# last or its result line (PASS), a line for each WITH and none for any
# WITHOUT, all through
# scripts/to-the-end.sh: Wine has returned status 0 for a program that never
# ran. A PROGRAM that is a target of this build runs under Wine; APART, in a
# display and Wine prefix of its own (tests/support/apart.sh), so that ctest
# may run it beside programs that rest on the shared desktop.
function(lumo_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "APART" "PASS" "WITH;WITHOUT;COMMAND")
  if(NOT arg_PASS OR NOT arg_COMMAND)
    message(FATAL_ERROR "lumo_add_test(${name}): PASS and COMMAND are required")
  endif()
  list(POP_FRONT arg_COMMAND program)
  if(TARGET ${program} AND arg_APART)
    set(program ${PROJECT_SOURCE_DIR}/tests/support/apart.sh ${CMAKE_BINARY_DIR} ${name} $<TARGET_FILE:${program}>)
  elseif(TARGET ${program})
    set(program ${CMAKE_BINARY_DIR}/wine-run.sh $<TARGET_FILE:${program}>)
  endif()
  set(with)
  foreach(pattern IN LISTS arg_WITH)
    list(APPEND with --with ${pattern})
  endforeach()
  foreach(pattern IN LISTS arg_WITHOUT)
    list(APPEND with --without ${pattern})
  endforeach()
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/to-the-end.sh ${with} ${arg_PASS}
           ${program} ${arg_COMMAND})
endfunction()
