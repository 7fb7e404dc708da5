corvane_fuzzer(fuzz_suite_envelope ${CMAKE_CURRENT_SOURCE_DIR}/suite_envelope.cpp DEPS corvane_suite)
