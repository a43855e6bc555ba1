# The checks behind the fuzz targets, shared with the test suite, which
# replays the committed corpora through them.
set(EWP_FUZZ_CHECK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/convert_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seed_documents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stream_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stream_life.cpp)
