# Viewer client for bench/display_viewers.sh: several loopback MJPEG streams of a
# running `corvane serve --display`, one or more of them read slowly on purpose.
add_executable(bench_display_viewers ${CMAKE_CURRENT_LIST_DIR}/display_viewers.cpp)
target_link_libraries(bench_display_viewers PRIVATE corvane_foundation)
