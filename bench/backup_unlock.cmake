# Unlocking an encrypted iPhone backup at the real round counts, next to
# `openssl kdf` deriving the same PBKDF2 keys in the same run (goal: at most 1.1x).
add_executable(bench_backup_unlock ${CMAKE_CURRENT_LIST_DIR}/backup_unlock_bench.cpp)
target_link_libraries(bench_backup_unlock PRIVATE corvane_mobile OpenSSL::Crypto)
target_include_directories(bench_backup_unlock PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_backup_unlock PRIVATE CORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
