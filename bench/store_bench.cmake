# Store and telemetry costs: 200 notifications saved and loaded, a tile
# published and 50 applications' tiles read, each against the bare file
# operations on the same bytes (the reference) in the same run.
add_executable(bench_store ${CMAKE_CURRENT_LIST_DIR}/store_bench.cpp)
target_link_libraries(bench_store PRIVATE corvane_store corvane_suite benchmark::benchmark)
