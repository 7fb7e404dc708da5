corvane_fuzzer(fuzz_log_line ${CMAKE_CURRENT_SOURCE_DIR}/log_line.cpp DEPS corvane_logging)
