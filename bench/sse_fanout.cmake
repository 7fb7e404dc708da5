# Event-stream fan-out: 24 event streams on loopback, 10,000 outgoing clipboard
# changes, events delivered per second to all of them and the peak memory.
add_executable(bench_sse_fanout ${CMAKE_CURRENT_LIST_DIR}/sse_fanout_bench.cpp)
target_link_libraries(bench_sse_fanout PRIVATE corvane_companion benchmark::benchmark)
target_include_directories(bench_sse_fanout PRIVATE ${PROJECT_SOURCE_DIR}/tests)
