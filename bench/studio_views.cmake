# The studio window on the offscreen platform with the fake adb: time to the first
# paint from spawn (next to an empty QMainWindow), tab switches (next to a bare
# repaint), and the UI thread's load with 50 devices and a 2,000 lines/s device log.
if(TARGET corvane_views AND TARGET GTest::gtest)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  add_executable(bench_studio_views ${CMAKE_CURRENT_LIST_DIR}/studio_views_bench.cpp
    ${PROJECT_SOURCE_DIR}/src/app/LinkStudioWindowController.cpp)
  set_target_properties(bench_studio_views PROPERTIES AUTOMOC ON)
  target_link_libraries(bench_studio_views PRIVATE corvane_views GTest::gtest Qt6::Widgets)
  # The view-model fixture and the fake adb are the application tests' own.
  target_include_directories(bench_studio_views PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/app)
  target_compile_definitions(bench_studio_views PRIVATE CORVANE_TEST_DIR="${PROJECT_SOURCE_DIR}/tests/core/android"
                                                       CORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
