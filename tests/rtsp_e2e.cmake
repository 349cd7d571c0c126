# The RTSP stream source against the simulator's RTSP server, in one process.
if(TARGET tolvik_device_core)
  add_executable(tolvik_rtsp_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/rtsp_e2e_test.cpp)
  target_link_libraries(tolvik_rtsp_e2e_tests PRIVATE tolvik_protocol tolvik_device_core
    GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(tolvik_rtsp_e2e_tests DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS rtsp_e2e TIMEOUT 120)
endif()
