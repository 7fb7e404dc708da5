# CPU cost of one display frame after the grab: cursor drawing, box scaling of a
# 1920x1080 screen to 1600x900 and JPEG encoding at quality 0.72 (no X server needed).
add_executable(bench_display_pipeline ${CMAKE_CURRENT_LIST_DIR}/display_pipeline_bench.cpp)
target_link_libraries(bench_display_pipeline PRIVATE corvane_display benchmark::benchmark)
