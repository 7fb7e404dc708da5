# The backup commands as a user runs them, each next to its reference in the same
# run: `corvane backups export --csv` of a 10,000-message thread against
# `sqlite3 -csv` of the same rows (goal: at most 2x), `corvane backups messages`
# over 100,000 messages (goal: at least 300,000 messages/s, sqlite3 alongside),
# and `--pdf` of 10,000 and 100,000 messages under /usr/bin/time -v (goals:
# under 3 s; under 30 s and 100 MB peak, so memory stays flat).
if(TARGET corvane)
  add_executable(bench_backup_export ${CMAKE_CURRENT_LIST_DIR}/backup_export_bench.cpp)
  target_link_libraries(bench_backup_export PRIVATE corvane_mobile)
  target_include_directories(bench_backup_export PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(bench_backup_export PRIVATE CORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                         CORVANE_CLI_PATH="$<TARGET_FILE:corvane>")
  add_dependencies(bench_backup_export corvane)
endif()
