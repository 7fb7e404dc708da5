# quorText lookups per second (exact texts, templates, misses) and LZFSE
# decoding throughput on the largest reference vector.
add_executable(bench_localization ${CMAKE_CURRENT_LIST_DIR}/localization_bench.cpp)
target_link_libraries(bench_localization PRIVATE corvane_localization benchmark::benchmark)
target_compile_definitions(bench_localization PRIVATE
  CORVANE_LZFSE_FIXTURE="${PROJECT_SOURCE_DIR}/tests/kit/localization/fixtures/lzfse/large-catalog.json.lzfse")
