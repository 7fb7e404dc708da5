corvane_fuzzer(fuzz_backup_keybag ${CMAKE_CURRENT_SOURCE_DIR}/backup_keybag.cpp DEPS corvane_mobile)
