# Logger cost per entry (masking alone, and a whole entry written to a file)
# and the process runner's cost per short child.
add_executable(bench_kit_services ${CMAKE_CURRENT_LIST_DIR}/kit_services_bench.cpp)
target_link_libraries(bench_kit_services PRIVATE corvane_logging corvane_process benchmark::benchmark)
