corvane_fuzzer(fuzz_backup_plist ${CMAKE_CURRENT_SOURCE_DIR}/backup_plist.cpp DEPS corvane_mobile)
