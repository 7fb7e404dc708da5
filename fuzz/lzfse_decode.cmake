corvane_fuzzer(fuzz_lzfse_decode ${CMAKE_CURRENT_SOURCE_DIR}/lzfse_decode.cpp DEPS corvane_localization)
