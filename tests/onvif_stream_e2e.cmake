# ONVIF camera streams against the simulator's ONVIF camera and RTSP server,
# in one process: the camera asked once, synchronisation points. Not in the
# ThreadSanitizer build (GStreamer is not built with it).
if(TARGET tolvik_device_core AND TARGET tolvik_onvif AND NOT TOLVIK_SANITIZE STREQUAL "thread")
  add_executable(tolvik_onvif_stream_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/onvif_stream_e2e_test.cpp)
  target_link_libraries(tolvik_onvif_stream_e2e_tests PRIVATE tolvik_onvif tolvik_device_core
    GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(tolvik_onvif_stream_e2e_tests DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS onvif_e2e TIMEOUT 120)
endif()
