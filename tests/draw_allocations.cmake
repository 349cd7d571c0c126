# The full-screen and desktop video area draw paths allocate nothing per
# picture: their own binary, since it replaces the global operator new with a
# counting one.
add_executable(tolvik_draw_allocations_tests ${CMAKE_CURRENT_LIST_DIR}/draw_allocations_test.cpp)
target_link_libraries(tolvik_draw_allocations_tests PRIVATE tolvik_media tolvik_platform_qt
  GTest::gtest GTest::gtest_main)
gtest_discover_tests(tolvik_draw_allocations_tests DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS draw_allocations TIMEOUT 120)
