# The command line is no library in core-only builds: its progress reader is built in directly.
corvane_fuzzer(fuzz_cli_progress ${CMAKE_CURRENT_SOURCE_DIR}/cli_progress.cpp DEPS corvane_foundation)
target_sources(fuzz_cli_progress PRIVATE ${PROJECT_SOURCE_DIR}/src/cli/ProgressText.cpp)
target_include_directories(fuzz_cli_progress PRIVATE ${PROJECT_SOURCE_DIR}/src)
