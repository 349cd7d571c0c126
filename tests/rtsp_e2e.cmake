# The RTSP stream source against the simulator's RTSP server, in one process.
# Not in the ThreadSanitizer build: GStreamer and its plugins are not built
# with it (the client's side runs there through tests/camera_faults.py).
if(TARGET tolvik_device_core AND NOT TOLVIK_SANITIZE STREQUAL "thread")
  add_executable(tolvik_rtsp_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/rtsp_e2e_test.cpp)
  target_link_libraries(tolvik_rtsp_e2e_tests PRIVATE tolvik_protocol tolvik_media tolvik_device_core
    GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(tolvik_rtsp_e2e_tests DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS rtsp_e2e TIMEOUT 120)
endif()
