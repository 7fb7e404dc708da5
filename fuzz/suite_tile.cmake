corvane_fuzzer(fuzz_suite_tile ${CMAKE_CURRENT_SOURCE_DIR}/suite_tile.cpp DEPS corvane_suite)
