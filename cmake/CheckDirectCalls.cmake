# Fails when a component source calls a Windows, GDI, WGL or OpenGL function
# itself instead of through the platform table (sys.Name(...)).
#   cmake -DNM=... -DLIBS="libkernel32.a,..." -DUNDERSCORE=ON|OFF -DSOURCES=dir -P CheckDirectCalls.cmake
# The functions are every name the import libraries export, and the stem of an
# A/W pair (CreateFile for CreateFileA), which windows.h maps to one of them.
# Comments, strings and character literals are left out before the calls are
# looked for; a member (sys.X, p->X) or a qualified name (std::X) is no call
# of the system's function, while ::X is.

foreach(var NM LIBS SOURCES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckDirectCalls: ${var} is not given")
  endif()
endforeach()

# The exported names, kept as variables named system_<name>.
string(REPLACE "," ";" LIBS "${LIBS}")
set(count 0)
foreach(lib ${LIBS})
  execute_process(COMMAND ${NM} ${lib} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    message(FATAL_ERROR "CheckDirectCalls: ${NM} could not read ${lib}")
  endif()
  string(REGEX MATCHALL "__imp_[A-Za-z0-9_]+" imports "${symbols}")
  foreach(import ${imports})
    string(REGEX REPLACE "^__imp_" "" name "${import}")
    if(UNDERSCORE)
      string(REGEX REPLACE "^_" "" name "${name}")
    endif()
    set(system_${name} 1)
    if(name MATCHES "^(.+[a-z0-9])[AW]$")
      set(system_${CMAKE_MATCH_1} 1)
    endif()
    math(EXPR count "${count} + 1")
  endforeach()
endforeach()
if(count LESS 1000 OR NOT DEFINED system_SetLastError OR NOT DEFINED system_wglMakeCurrent)
  message(FATAL_ERROR "CheckDirectCalls: only ${count} functions found in ${LIBS}")
endif()

# The text with comments, strings and character literals blanked; newlines
# stay, so that line numbers still count.
function(code_only text out)
  set(code "")
  while(NOT text STREQUAL "")
    string(REGEX MATCH "^[^\"'/]+" run "${text}")
    if(run)
      string(APPEND code "${run}")
      string(LENGTH "${run}" n)
      string(SUBSTRING "${text}" ${n} -1 text)
      continue()
    endif()
    set(skipped "")
    if(text MATCHES "^//[^\n]*")
      set(skipped "${CMAKE_MATCH_0}")
    elseif(text MATCHES "^/\\*")
      string(FIND "${text}" "*/" end)
      if(end EQUAL -1)
        string(LENGTH "${text}" end)
      else()
        math(EXPR end "${end} + 2")
      endif()
      string(SUBSTRING "${text}" 0 ${end} skipped)
    elseif(text MATCHES "^\"([^\"\\\\\n]|\\\\.)*\"")
      set(skipped "${CMAKE_MATCH_0}")
    elseif(text MATCHES "^'([^'\\\\\n]|\\\\.)*'")
      set(skipped "${CMAKE_MATCH_0}")
    endif()
    if(skipped STREQUAL "")
      string(SUBSTRING "${text}" 0 1 skipped)  # a lone / or an unclosed quote
      string(APPEND code "${skipped}")
    else()
      string(REGEX REPLACE "[^\n]" "" newlines "${skipped}")
      string(APPEND code " ${newlines}")
    endif()
    string(LENGTH "${skipped}" n)
    string(SUBSTRING "${text}" ${n} -1 text)
  endwhile()
  set(${out} "${code}" PARENT_SCOPE)
endfunction()

file(GLOB sources ${SOURCES}/*.cpp ${SOURCES}/*.h)
if(NOT sources)
  message(FATAL_ERROR "CheckDirectCalls: no sources in ${SOURCES}")
endif()
set(found "")
foreach(source ${sources})
  file(READ ${source} text)
  string(REPLACE ";" " " text "${text}")
  string(REPLACE "\\\n" " \n" text "${text}")  # a macro's continued lines
  code_only("${text}" code)
  # Members and qualified names are not the system's functions.
  string(REGEX REPLACE "(\\.|->)[ \t\r\n]*[A-Za-z_][A-Za-z0-9_]*" " member" code "${code}")
  string(REGEX REPLACE "[A-Za-z_][A-Za-z0-9_]*[ \t]*(<[^<>()]*>)?[ \t]*::[ \t]*[A-Za-z_~][A-Za-z0-9_]*"
         " qualified" code "${code}")
  string(REGEX REPLACE "[A-Za-z_][A-Za-z0-9_]*[ \t]*::[ \t]*[A-Za-z_~][A-Za-z0-9_]*" " qualified" code
         "${code}")
  # A declaration names a function after its type; a call after a keyword
  # such as return is still a call.
  string(REGEX REPLACE "(^|[^A-Za-z0-9_])(return|else|case|throw|do)[ \t]+" "\\1\\2 = " code "${code}")
  string(REGEX REPLACE "([A-Za-z0-9_>][*&]*|[*&])[ \t]+[*&]*[A-Za-z_][A-Za-z0-9_]*[ \t]*\\(" "\\1 declaration("
         code "${code}")
  string(REPLACE "\n" ";" lines "${code}")
  set(line 0)
  foreach(text_line IN LISTS lines)
    math(EXPR line "${line} + 1")
    string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*[ \t]*\\(" calls "${text_line}")
    foreach(call ${calls})
      string(REGEX REPLACE "[ \t]*\\($" "" name "${call}")
      if(DEFINED system_${name})
        file(RELATIVE_PATH where ${SOURCES} ${source})
        list(APPEND found "${where}:${line}: ${name}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(found)
  string(REPLACE ";" "\n  " found "${found}")
  message(FATAL_ERROR "Called directly instead of through the platform table (platform::sys):\n  ${found}")
endif()
list(LENGTH sources n)
message(STATUS "${n} component sources call no system function directly (${count} known)")
