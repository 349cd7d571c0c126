# Any camera end to end (tests/cameras_e2e.py): a device, an RTSP address and
# an ONVIF camera of the simulator saved, played, steered, photographed, on
# one wall, and back by themselves after the simulator restarts.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  tolvik_script_test_env(cameras_e2e_env cameras_e2e_speed)
  add_test(NAME cameras_e2e COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/cameras_e2e.py
    $<TARGET_FILE:tolvik> $<TARGET_FILE:tolvik-device> ${CMAKE_CURRENT_BINARY_DIR}/cameras-e2e
    ${cameras_e2e_speed})
  set_tests_properties(cameras_e2e PROPERTIES LABELS "e2e;slow" TIMEOUT 600
    ENVIRONMENT "${cameras_e2e_env}")
endif()
