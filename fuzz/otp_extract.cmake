corvane_fuzzer(fuzz_otp_extract ${CMAKE_CURRENT_SOURCE_DIR}/otp_extract.cpp DEPS corvane_models)
