# The stream supervisor over real device sessions against the device simulator.
if(TARGET tolvik-device AND TARGET tolvik_stream)
  add_executable(tolvik_stream_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/stream_e2e_test.cpp)
  target_link_libraries(tolvik_stream_e2e_tests PRIVATE tolvik_stream
    GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(tolvik_stream_e2e_tests PRIVATE
    TOLVIK_DEVICE_BINARY="$<TARGET_FILE:tolvik-device>")
  add_dependencies(tolvik_stream_e2e_tests tolvik-device)
  gtest_discover_tests(tolvik_stream_e2e_tests DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS stream_e2e TIMEOUT 120)
endif()
