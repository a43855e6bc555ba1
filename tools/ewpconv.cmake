# ewpconv, the converter. It loads the filter library the way a host viewer
# does, from beside its own executable, so the library is copied there (an
# installed ewpconv also looks in the installed library directory).
ewp_tool(ewpconv ewpconv.cpp)
target_compile_definitions(ewpconv PRIVATE EWPCONV_VERSION="${PROJECT_VERSION}"
  EWPCONV_INSTALL_LIBDIR="${CMAKE_INSTALL_LIBDIR}")
if(WIN32)
  target_link_libraries(ewpconv PRIVATE shell32)
  set(EWPCONV_FILTER_NAME ewpfilter.dll)
else()
  set(EWPCONV_FILTER_NAME libewpfilter.so)
endif()

get_target_property(EWPCONV_DIR ewpconv RUNTIME_OUTPUT_DIRECTORY)
if(NOT EWPCONV_DIR)
  set(EWPCONV_DIR ${CMAKE_CURRENT_BINARY_DIR})
endif()
set(EWPCONV_FILTER_COPY ${EWPCONV_DIR}/${EWPCONV_FILTER_NAME})
add_custom_command(OUTPUT ${EWPCONV_FILTER_COPY}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:ewpfilter> ${EWPCONV_FILTER_COPY}
  DEPENDS ewpfilter
  COMMENT "Placing the filter library beside ewpconv"
  VERBATIM)
add_custom_target(ewpconv_filter ALL DEPENDS ${EWPCONV_FILTER_COPY})
add_dependencies(ewpconv ewpconv_filter)
