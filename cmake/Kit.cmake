# The installable kit: ./run sdk DIR installs it. A program outside the tree
# builds with find_package(OpenGLLumo CONFIG REQUIRED), the target
# OpenGLLumo::OpenGLLumo, the kit's toolchain file and CMAKE_PREFIX_PATH=DIR;
# the package copies DIR/bin's modules beside it, and DIR/bin/lumo-run runs it
# under Wine in a prefix of the kit's own (DIR/var/wineprefix).
include(CMakePackageConfigHelpers)

add_library(OpenGLLumo INTERFACE)
add_library(OpenGLLumo::OpenGLLumo ALIAS OpenGLLumo)
target_link_libraries(OpenGLLumo INTERFACE topengllumopanel)
target_include_directories(OpenGLLumo INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}> $<INSTALL_INTERFACE:include>)
target_compile_features(OpenGLLumo INTERFACE cxx_std_20)

# Everything the kit installs, for ./run sdk to build before installing.
add_custom_target(kit)
add_dependencies(kit OpenGLLumo topengllumopanel topengllumopanel_typeinfo vcl rtl platform
                 opengllumo_package)

install(TARGETS OpenGLLumo topengllumopanel vcl rtl platform EXPORT OpenGLLumoTargets
        RUNTIME DESTINATION bin ARCHIVE DESTINATION lib LIBRARY DESTINATION lib)
install(TARGETS opengllumo_package RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
# The published type information registers itself and nothing names it, so
# it is linked as an object of its own (see opengllumo/CMakeLists.txt).
install(FILES $<TARGET_OBJECTS:topengllumopanel_typeinfo> DESTINATION lib
        RENAME Topengllumopanel_typeinfo.obj)
install(FILES ${RUNTIME_DLLS} DESTINATION bin)
set(LUMO_PREFIX "\${here}/../var/wineprefix")
configure_file(cmake/lumo-run.in ${CMAKE_BINARY_DIR}/kit/lumo-run @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/kit/lumo-run DESTINATION bin)
# By folder, so that every header of the three layers is carried.
install(DIRECTORY platform vcl opengllumo DESTINATION include FILES_MATCHING PATTERN "*.h")
install(FILES ${CMAKE_TOOLCHAIN_FILE} DESTINATION share/OpenGLLumo RENAME toolchain.cmake)
install(FILES cmake/OpenGLLumoCoreProfile.cmake DESTINATION share/OpenGLLumo)
# The manifest declaring per-monitor DPI awareness, as a resource file a
# program adds to its sources: ${OpenGLLumo_DIR}/PerMonitorDpi.rc.
install(DIRECTORY share/OpenGLLumo/ DESTINATION share/OpenGLLumo)

install(EXPORT OpenGLLumoTargets NAMESPACE OpenGLLumo:: DESTINATION share/OpenGLLumo)
configure_package_config_file(cmake/OpenGLLumoConfig.cmake.in
  ${CMAKE_BINARY_DIR}/kit/OpenGLLumoConfig.cmake INSTALL_DESTINATION share/OpenGLLumo)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kit/OpenGLLumoConfigVersion.cmake
  VERSION 1.0.0 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kit/OpenGLLumoConfig.cmake
              ${CMAKE_BINARY_DIR}/kit/OpenGLLumoConfigVersion.cmake
        DESTINATION share/OpenGLLumo)
