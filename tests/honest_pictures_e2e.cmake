# Pictures over a lossy RTP network (the simulator's seeded drop, reorder and
# delay), compared with the lossless decode. Not in the ThreadSanitizer build:
# GStreamer and its plugins are not built with it.
if(TARGET tolvik_device_core AND NOT TOLVIK_SANITIZE STREQUAL "thread")
  add_executable(tolvik_honest_pictures_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/honest_pictures_e2e_test.cpp)
  target_link_libraries(tolvik_honest_pictures_e2e_tests PRIVATE tolvik_protocol tolvik_media
    tolvik_device_core GTest::gtest GTest::gtest_main)
  gtest_discover_tests(tolvik_honest_pictures_e2e_tests DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS slow TIMEOUT 300)
endif()
