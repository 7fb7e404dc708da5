corvane_fuzzer(fuzz_android_parsers ${CMAKE_CURRENT_SOURCE_DIR}/android_parsers.cpp DEPS corvane_android)
