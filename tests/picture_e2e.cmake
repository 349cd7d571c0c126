# End to end: frames from the device simulator through a device session, the
# player's frame queue and play thread, decoded and drawn into a surface.
if(TARGET tolvik-device)
  add_executable(tolvik_picture_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/picture_e2e_test.cpp)
  target_link_libraries(tolvik_picture_e2e_tests PRIVATE tolvik_media tolvik_protocol
    GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(tolvik_picture_e2e_tests PRIVATE
    TOLVIK_DEVICE_BINARY="$<TARGET_FILE:tolvik-device>")
  add_dependencies(tolvik_picture_e2e_tests tolvik-device)
  gtest_discover_tests(tolvik_picture_e2e_tests DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS picture_e2e TIMEOUT 120)
endif()
