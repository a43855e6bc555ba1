# ewpconv, the converter. It loads the filter library the way a host viewer
# does, from beside its own executable, so the library is copied there (an
# installed ewpconv also looks in the installed library directory).
ewp_tool(ewpconv
  ewpconv/batch.cpp
  ewpconv/common.cpp
  ewpconv/convert.cpp
  ewpconv/filter_path.cpp
  ewpconv/info.cpp
  ewpconv/inputs.cpp
  ewpconv/main.cpp
  ewpconv/options.cpp)
# Its batches run on threads (host/convert/ordered_runner.h); the layer
# itself starts none, so that the pages and fuzz targets built from it need
# no thread library.
find_package(Threads REQUIRED)
target_link_libraries(ewpconv PRIVATE Threads::Threads)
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

# The --help text and the man page come from one file, tools/ewpconv.help.
set(EWPCONV_HELP_FILE ${CMAKE_CURRENT_SOURCE_DIR}/ewpconv.help)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${EWPCONV_HELP_FILE})
file(READ ${EWPCONV_HELP_FILE} EWPCONV_HELP)
if(EWPCONV_HELP MATCHES "\\)help\"")
  message(FATAL_ERROR "tools/ewpconv.help holds the raw string's end, )help\"")
endif()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/tools/ewpconv_help.h
  CONTENT "// Made by tools/ewpconv.cmake from tools/ewpconv.help.\n#pragma once\n#include <string_view>\ninline constexpr std::string_view kEwpconvHelp = R\"help(@EWPCONV_HELP@)help\";\n"
  @ONLY)
target_include_directories(ewpconv PRIVATE ${PROJECT_BINARY_DIR}/generated)

set(EWPCONV_MAN_PAGE ${EWPCONV_DIR}/ewpconv.1)
add_custom_command(OUTPUT ${EWPCONV_MAN_PAGE}
  COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/help-to-man ${EWPCONV_HELP_FILE} ewpconv
    ${PROJECT_VERSION} "converts Enable Word Processor 3.x documents" ${EWPCONV_MAN_PAGE}
  DEPENDS ${EWPCONV_HELP_FILE} ${PROJECT_SOURCE_DIR}/scripts/help-to-man
  COMMENT "Making the man page ewpconv.1 from the --help text"
  VERBATIM)
add_custom_target(ewpconv_man ALL DEPENDS ${EWPCONV_MAN_PAGE})
if(EWPFILTER_INSTALL)
  install(FILES ${EWPCONV_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/ewpconv.bash-completion
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ewpconv)
endif()
