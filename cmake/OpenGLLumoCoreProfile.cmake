# For core-profile programs: GLM's headers as OpenGLLumo::glm,
# opengllumo_check_shaders(TARGET FILE...), which checks GLSL shaders with
# glslangValidator whenever the target is built, and
# opengllumo_glad_loader(TARGET API api VERSION x.y [EXTENSIONS name...]),
# which generates a glad 2 loader for the target when it is built. All come
# from Debian (libglm-dev, glslang-tools, python3-glad), which
# scripts/setup.sh installs.

# GLM is header-only and lives in the host's include tree; only its own
# folder is handed to the cross compiler, through a link, so that no host
# header can stand in for one of MinGW's.
if(NOT TARGET OpenGLLumo::glm)
  find_path(OpenGLLumo_GLM_ROOT glm/glm.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
  if(OpenGLLumo_GLM_ROOT)
    set(_lumo_glm ${CMAKE_BINARY_DIR}/opengllumo-glm)
    file(MAKE_DIRECTORY ${_lumo_glm})
    file(CREATE_LINK ${OpenGLLumo_GLM_ROOT}/glm ${_lumo_glm}/glm SYMBOLIC)
    add_library(OpenGLLumo::glm INTERFACE IMPORTED)
    set_target_properties(OpenGLLumo::glm PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_lumo_glm})
    unset(_lumo_glm)
  else()
    message(STATUS "OpenGLLumo: GLM not found (Debian's libglm-dev), no OpenGLLumo::glm")
  endif()
endif()

# Each shader is checked by its stage's rules (taken from the file's ending:
# .vert, .frag, .geom, .comp, ...); one that does not compile fails the build
# with the file and line.
function(opengllumo_check_shaders target)
  find_program(OpenGLLumo_GLSLANG glslangValidator)
  if(NOT OpenGLLumo_GLSLANG)
    message(FATAL_ERROR "opengllumo_check_shaders: glslangValidator not found (Debian's glslang-tools)")
  endif()
  set(stamps)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target}_shaders)
  foreach(shader IN LISTS ARGN)
    get_filename_component(path ${shader} ABSOLUTE)
    get_filename_component(name ${shader} NAME)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_shaders/${name}.checked)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${OpenGLLumo_GLSLANG} ${path}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${path} COMMENT "Checking shader ${name}" VERBATIM)
    list(APPEND stamps ${stamp})
  endforeach()
  add_custom_target(${target}_shaders DEPENDS ${stamps})
  add_dependencies(${target} ${target}_shaders)
endfunction()

# A glad 2 loader for the target, generated into the build folder from the
# API registry Debian's glad carries (nothing is fetched): API is glad's
# name and profile (gl:core, gl:compatibility, gles2), VERSION the newest
# version the program calls, EXTENSIONS the extensions it wants (none when
# not given, which keeps the loader small). The target includes
# <glad/gl.h> (<glad/gles2.h> for gles2) and calls gladLoadGL(OpenGLLumoGetProc)
# in OnInit.
function(opengllumo_glad_loader target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "API;VERSION" "EXTENSIONS")
  if(NOT arg_API OR NOT arg_VERSION OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "opengllumo_glad_loader(${target}): takes API (gl:core, gl:compatibility, "
                        "gles2) and VERSION (4.5), and EXTENSIONS optionally; given: ${ARGN}")
  endif()
  # The APIs a loader through OpenGLLumoGetProc serves, and the versions
  # glad's API registry has of each: a request it cannot serve stops here,
  # named, rather than in glad's generator at build time.
  if(NOT arg_API MATCHES "^(gl:core|gl:compatibility|gles2)$")
    message(FATAL_ERROR "opengllumo_glad_loader(${target}): API ${arg_API} is not one of gl:core, "
                        "gl:compatibility, gles2")
  endif()
  string(REGEX REPLACE ":.*" "" name "${arg_API}")
  set(versions_gl 1.0 1.1 1.2 1.3 1.4 1.5 2.0 2.1 3.0 3.1 3.2 3.3 4.0 4.1 4.2 4.3 4.4 4.5 4.6)
  set(versions_gles2 2.0 3.0 3.1 3.2)
  if(NOT arg_VERSION IN_LIST versions_${name})
    list(JOIN versions_${name} ", " known)
    message(FATAL_ERROR "opengllumo_glad_loader(${target}): VERSION ${arg_VERSION} is not a version of "
                        "${name} (${known})")
  endif()
  find_program(OpenGLLumo_GLAD glad)
  if(NOT OpenGLLumo_GLAD)
    message(FATAL_ERROR "opengllumo_glad_loader: glad not found (Debian's python3-glad)")
  endif()
  list(JOIN arg_EXTENSIONS "," extensions)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_glad)
  set(source ${out}/src/${name}.c)
  # Written only when it changes, so that a new request generates again.
  file(CONFIGURE OUTPUT ${out}/request.txt CONTENT "${arg_API}=${arg_VERSION} ${extensions}\n")
  add_custom_command(OUTPUT ${source} ${out}/include/glad/${name}.h
    COMMAND ${OpenGLLumo_GLAD} --api ${arg_API}=${arg_VERSION} "--extensions=${extensions}"
            --out-path ${out} --reproducible --quiet c
    DEPENDS ${out}/request.txt
    COMMENT "Generating a glad loader for ${target}: ${arg_API} ${arg_VERSION}" VERBATIM)
  # The loader is C, which compiles as C++ too, for a project without C.
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "C" IN_LIST languages)
    set_source_files_properties(${source} PROPERTIES LANGUAGE CXX)
  endif()
  target_sources(${target} PRIVATE ${source})
  target_include_directories(${target} PRIVATE ${out}/include)
endfunction()
