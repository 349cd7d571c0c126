# The desktop camera dialog's Test against the simulator: a device server as
# a child process, RTSP cameras from the simulator's RTSP server in process.
# Not in the ThreadSanitizer build: GStreamer is not built with it.
if(TARGET tolvik-device AND TARGET tolvik_device_core AND TARGET tolvik_desktop
   AND NOT TOLVIK_SANITIZE STREQUAL "thread")
  add_executable(tolvik_camera_dialog_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/camera_dialog_e2e_test.cpp)
  target_link_libraries(tolvik_camera_dialog_e2e_tests PRIVATE tolvik_desktop tolvik_device_core
    GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(tolvik_camera_dialog_e2e_tests PRIVATE
    TOLVIK_DEVICE_BINARY="$<TARGET_FILE:tolvik-device>")
  add_dependencies(tolvik_camera_dialog_e2e_tests tolvik-device)
  gtest_discover_tests(tolvik_camera_dialog_e2e_tests DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS camera_dialog_e2e TIMEOUT 180 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
