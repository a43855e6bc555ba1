# ewpconv, the converter. It loads the filter library the way a host viewer
# does, from beside its own executable, so the library is copied there.
ewp_tool(ewpconv ewpconv.cpp)
target_compile_definitions(ewpconv PRIVATE EWPCONV_VERSION="${PROJECT_VERSION}")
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

if(EWPFILTER_BUILD_TESTS)
  # The converter as a user runs it (under Wine for the Windows build): every
  # example in every format against its golden output, and the error paths.
  set(EWPCONV_RUNNER ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:ewpconv>)
  add_test(NAME ewpconv.goldens
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/ewpconv/check-goldens.sh
      ${PROJECT_SOURCE_DIR}/examples ${PROJECT_SOURCE_DIR}/tests/golden/ewpconv
      ${CMAKE_CURRENT_BINARY_DIR}/ewpconv-goldens -- ${EWPCONV_RUNNER})
  add_test(NAME ewpconv.errors
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/ewpconv/check-errors.sh
      ${PROJECT_SOURCE_DIR}/examples ${CMAKE_CURRENT_BINARY_DIR}/ewpconv-errors -- ${EWPCONV_RUNNER})
  set_tests_properties(ewpconv.goldens ewpconv.errors PROPERTIES TIMEOUT 600)
endif()
