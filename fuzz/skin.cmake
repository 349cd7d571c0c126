# libFuzzer targets for the skin text parser (with the whole player skin load
# and the skin report) and for the bitmap file reader (clang only).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(skin_fuzz_sources
    ${PROJECT_SOURCE_DIR}/ui/skin_text.cpp ${PROJECT_SOURCE_DIR}/ui/skin_file.cpp
    ${PROJECT_SOURCE_DIR}/ui/player_skin.cpp ${PROJECT_SOURCE_DIR}/ui/skin_report.cpp
    ${PROJECT_SOURCE_DIR}/ui/gif_image.cpp ${PROJECT_SOURCE_DIR}/ui/skin_bitmap_file.cpp)
  add_executable(skin_fuzz ${CMAKE_CURRENT_LIST_DIR}/skin_fuzz.cpp ${skin_fuzz_sources})
  add_executable(skin_bitmap_fuzz ${CMAKE_CURRENT_LIST_DIR}/skin_bitmap_fuzz.cpp
                 ${PROJECT_SOURCE_DIR}/ui/skin_bitmap_file.cpp)
  foreach(target skin_fuzz skin_bitmap_fuzz)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE tolvik_shell tolvik_platform)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  endforeach()
  foreach(name skin skin_bitmap)
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_fuzz_corpus)
    file(MAKE_DIRECTORY ${work})
    add_test(NAME ${name}_fuzz_run
             COMMAND ${name}_fuzz -max_total_time=30 -timeout=10 -rss_limit_mb=2048
                     ${work} ${CMAKE_CURRENT_LIST_DIR}/corpus/${name})
    set_tests_properties(${name}_fuzz_run PROPERTIES LABELS "fuzz;slow" TIMEOUT 180)
  endforeach()
endif()
