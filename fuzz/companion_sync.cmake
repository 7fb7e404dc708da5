corvane_fuzzer(fuzz_companion_sync ${CMAKE_CURRENT_SOURCE_DIR}/companion_sync.cpp DEPS corvane_companion)
