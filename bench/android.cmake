# Device-list refreshes per second with telemetry against the fake adb (1 and
# 5 ready devices, next to the bare cost of the same number of adb runs), and
# the adb output parsers' throughput on the captured outputs.
add_executable(bench_android ${CMAKE_CURRENT_LIST_DIR}/android_bench.cpp)
target_link_libraries(bench_android PRIVATE corvane_android benchmark::benchmark)
# The captured outputs are the Android tests' own, the fake adb the tests' shared one.
target_include_directories(bench_android PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_android PRIVATE CORVANE_TEST_DIR="${PROJECT_SOURCE_DIR}/tests/core/android"
                                                  CORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
