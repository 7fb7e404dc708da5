# The mobile core: SMS and call-log parsing of 100,000 rows (next to a bare line
# split of the same text), and discovering 5 Android phones through the fake adb
# (next to the bare cost of the same 21 adb runs).
add_executable(bench_mobile ${CMAKE_CURRENT_LIST_DIR}/mobile_bench.cpp)
target_link_libraries(bench_mobile PRIVATE corvane_mobile benchmark::benchmark)
# The fake adb is the tests' shared one.
target_include_directories(bench_mobile PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_mobile PRIVATE CORVANE_TEST_DIR="${PROJECT_SOURCE_DIR}/tests/mobile"
                                                 CORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
