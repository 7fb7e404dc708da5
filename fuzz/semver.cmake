corvane_fuzzer(fuzz_semver ${CMAKE_CURRENT_SOURCE_DIR}/semver.cpp DEPS corvane_kitapp)
