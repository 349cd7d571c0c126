# The zoomed full-screen repaint against the unzoomed one, timed in the same run.
add_executable(tolvik-zoom-bench ${CMAKE_CURRENT_LIST_DIR}/zoom_bench.cpp)
target_link_libraries(tolvik-zoom-bench PRIVATE tolvik_desktop)
