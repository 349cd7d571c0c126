# Demultiplexer throughput over in-memory packets (Google Benchmark), and the
# loopback receive-CPU measurement against the device simulator.
find_package(benchmark REQUIRED)
add_executable(tolvik_demux_bench ${CMAKE_CURRENT_LIST_DIR}/demux_bench.cpp)
target_link_libraries(tolvik_demux_bench PRIVATE tolvik_media tolvik_protocol benchmark::benchmark)
if(TARGET tolvik-device)
  add_executable(tolvik-demux-loopback ${CMAKE_CURRENT_LIST_DIR}/demux_loopback_main.cpp)
  target_link_libraries(tolvik-demux-loopback PRIVATE tolvik_media tolvik_protocol)
  target_compile_definitions(tolvik-demux-loopback PRIVATE
    TOLVIK_DEVICE_BINARY="$<TARGET_FILE:tolvik-device>")
  add_dependencies(tolvik-demux-loopback tolvik-device)
endif()
