# For core-profile programs: GLM's headers as OpenGLLumo::glm, and
# opengllumo_check_shaders(TARGET FILE...), which checks GLSL shaders with
# glslangValidator whenever the target is built. Both come from Debian
# (libglm-dev, glslang-tools), which scripts/setup.sh installs.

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
