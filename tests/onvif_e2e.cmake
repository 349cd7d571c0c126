# The ONVIF client against the simulator's ONVIF camera, in one process.
if(TARGET tolvik_device_core AND TARGET tolvik_onvif)
  add_executable(tolvik_onvif_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/onvif_e2e_test.cpp)
  target_link_libraries(tolvik_onvif_e2e_tests PRIVATE tolvik_onvif tolvik_device_core
    GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(tolvik_onvif_e2e_tests DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS onvif_e2e TIMEOUT 120)
endif()
