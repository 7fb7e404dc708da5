corvane_fuzzer(fuzz_url_command ${CMAKE_CURRENT_SOURCE_DIR}/url_command.cpp DEPS corvane_models)
