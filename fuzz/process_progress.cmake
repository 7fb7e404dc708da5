corvane_fuzzer(fuzz_process_progress ${CMAKE_CURRENT_SOURCE_DIR}/process_progress.cpp DEPS corvane_process)
