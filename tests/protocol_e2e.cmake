# End-to-end tests of the device session against the device simulator.
if(TARGET tolvik-device)
  add_executable(tolvik_protocol_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/protocol_e2e_test.cpp)
  target_link_libraries(tolvik_protocol_e2e_tests PRIVATE tolvik_media tolvik_protocol
    GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(tolvik_protocol_e2e_tests PRIVATE
    TOLVIK_DEVICE_BINARY="$<TARGET_FILE:tolvik-device>")
  add_dependencies(tolvik_protocol_e2e_tests tolvik-device)
  gtest_discover_tests(tolvik_protocol_e2e_tests DISCOVERY_TIMEOUT 60
    TEST_FILTER "-*.Slow*" PROPERTIES LABELS protocol_e2e TIMEOUT 120)
  gtest_discover_tests(tolvik_protocol_e2e_tests DISCOVERY_TIMEOUT 60
    TEST_FILTER "*.Slow*" PROPERTIES LABELS slow TIMEOUT 120)
endif()
