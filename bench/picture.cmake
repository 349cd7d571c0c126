# Benchmarks of the picture path: converter, scalers and the fused path, and
# the driver that bench/picture-path.sh times against the ffmpeg command line.
find_package(benchmark REQUIRED)
add_executable(tolvik_picture_bench ${CMAKE_CURRENT_LIST_DIR}/picture_bench.cpp)
target_link_libraries(tolvik_picture_bench PRIVATE tolvik_media benchmark::benchmark)
add_executable(tolvik-picture-path ${CMAKE_CURRENT_LIST_DIR}/picture_path_main.cpp)
target_link_libraries(tolvik-picture-path PRIVATE tolvik_media)
