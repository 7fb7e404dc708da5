# Capture driver for bench/display_capture.sh: streams the X display for a while
# and prints the delivered frame rate and the CPU time it spent.
add_executable(bench_display_capture ${CMAKE_CURRENT_LIST_DIR}/display_capture.cpp)
target_link_libraries(bench_display_capture PRIVATE corvane_display)
