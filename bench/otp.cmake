# One-time-code extraction throughput (texts per second).
add_executable(bench_otp ${CMAKE_CURRENT_LIST_DIR}/otp_bench.cpp)
target_link_libraries(bench_otp PRIVATE corvane_models benchmark::benchmark)
