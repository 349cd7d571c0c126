# The full-screen repaint built whole and then widened, against converted a
# band at a time straight into the 32-bit raster, timed in the same run.
add_executable(tolvik-repaint-bench ${CMAKE_CURRENT_LIST_DIR}/repaint_bench.cpp)
target_link_libraries(tolvik-repaint-bench PRIVATE tolvik_media tolvik_platform_qt)
