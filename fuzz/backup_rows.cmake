corvane_fuzzer(fuzz_backup_rows ${CMAKE_CURRENT_SOURCE_DIR}/backup_rows.cpp DEPS corvane_mobile)
