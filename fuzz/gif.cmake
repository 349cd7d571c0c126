# libFuzzer target for the GIF decoder (clang only). The decoder's sources are
# compiled into the target so that they carry the fuzzer's coverage hooks.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(gif_fuzz ${CMAKE_CURRENT_LIST_DIR}/gif_fuzz.cpp ${PROJECT_SOURCE_DIR}/ui/gif_image.cpp)
  target_include_directories(gif_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(gif_fuzz PRIVATE tolvik_platform)
  target_compile_options(gif_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(gif_fuzz PRIVATE -fsanitize=fuzzer)
  set(gif_fuzz_work ${CMAKE_CURRENT_BINARY_DIR}/gif_fuzz_corpus)
  file(MAKE_DIRECTORY ${gif_fuzz_work})
  add_test(NAME gif_fuzz_run
           COMMAND gif_fuzz -max_total_time=40 -timeout=10 -rss_limit_mb=2048
                   ${gif_fuzz_work} ${CMAKE_CURRENT_LIST_DIR}/corpus/gif)
  set_tests_properties(gif_fuzz_run PROPERTIES LABELS "fuzz;slow" TIMEOUT 180)
endif()
