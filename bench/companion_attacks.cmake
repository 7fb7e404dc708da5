# Hostile clients against the companion server on loopback: PIN guessing from
# many addresses, and 30 addresses holding 32 connections each while an honest
# peer asks for health. Prints what got through.
add_executable(bench_companion_attacks ${CMAKE_CURRENT_LIST_DIR}/companion_attacks.cpp)
target_link_libraries(bench_companion_attacks PRIVATE corvane_companion Threads::Threads)
target_include_directories(bench_companion_attacks PRIVATE ${PROJECT_SOURCE_DIR}/tests)
