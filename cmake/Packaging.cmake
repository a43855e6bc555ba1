# Installing the shipped library the way hosts and distributions expect:
#   lib/libewpfilter.so{,.1,.1.0.0}   or   bin/ewpfilter.dll + lib/libewpfilter.dll.a
#   include/ewpfilter/ewpfilter.h
#   lib/cmake/ewpfilter/  find_package(ewpfilter) -> ewpfilter::ewpfilter
#   lib/pkgconfig/ewpfilter.pc
include(CMakePackageConfigHelpers)

set(EWPFILTER_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ewpfilter)

install(TARGETS ewpfilter EXPORT ewpfilterTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/ewpfilter/ewpfilter.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ewpfilter)

install(EXPORT ewpfilterTargets
  NAMESPACE ewpfilter::
  FILE ewpfilterTargets.cmake
  DESTINATION ${EWPFILTER_CMAKE_INSTALL_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ewpfilterConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ewpfilterConfig.cmake
  INSTALL_DESTINATION ${EWPFILTER_CMAKE_INSTALL_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ewpfilterConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ewpfilterConfig.cmake
              ${PROJECT_BINARY_DIR}/ewpfilterConfigVersion.cmake
        DESTINATION ${EWPFILTER_CMAKE_INSTALL_DIR})

# The .pc file finds its prefix from its own place, so the installed tree can
# be moved (or installed with `cmake --install --prefix`).
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH EWPFILTER_PC_TO_PREFIX /root/${pc_dir} /root)
string(REGEX REPLACE "/$" "" EWPFILTER_PC_TO_PREFIX "${EWPFILTER_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/ewpfilter.pc.in ${PROJECT_BINARY_DIR}/ewpfilter.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ewpfilter.pc DESTINATION ${pc_dir})
