# iPhone backups: reading a 200,000-message sms.db (messages/s, next to the bare
# SQLite query of the same rows), and exporting a 10,000-message thread as CSV and PDF.
add_executable(bench_backup_reader ${CMAKE_CURRENT_LIST_DIR}/backup_reader_bench.cpp)
target_link_libraries(bench_backup_reader PRIVATE corvane_mobile benchmark::benchmark)
# The backups are built by the tests' own fixture from the tests' schema files.
target_include_directories(bench_backup_reader PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_backup_reader PRIVATE CORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
