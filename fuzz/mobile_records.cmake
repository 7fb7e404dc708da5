corvane_fuzzer(fuzz_mobile_records ${CMAKE_CURRENT_SOURCE_DIR}/mobile_records.cpp DEPS corvane_mobile nlohmann_json::nlohmann_json)
