# GoogleTest for the test suite, as targets GTest::gtest and GTest::gtest_main.
#
# Natively the system's package is used. A cross build, or a build that asks
# for it (the sanitizer presets, so that gtest is instrumented like the code
# under test), compiles the sources that Debian ships in /usr/src/googletest.
option(EWPFILTER_GTEST_FROM_SOURCE "Build GoogleTest from its sources" OFF)
set(EWPFILTER_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")

if(NOT CMAKE_CROSSCOMPILING AND NOT EWPFILTER_GTEST_FROM_SOURCE)
  find_package(GTest CONFIG QUIET)
endif()

if(NOT TARGET GTest::gtest)
  if(NOT EXISTS ${EWPFILTER_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${EWPFILTER_GTEST_SOURCE_DIR}; "
                        "run scripts/install-deps")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${EWPFILTER_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest
                   EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gtest_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
endif()
