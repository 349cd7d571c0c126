# Any camera end to end (tests/cameras_e2e.py): a device, an RTSP address and
# an ONVIF camera of the simulator saved, played, steered, photographed, on
# one wall, and back by themselves after the simulator restarts.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  tolvik_script_test(cameras_e2e SCRIPT ${CMAKE_CURRENT_LIST_DIR}/cameras_e2e.py
    WORKDIR ${CMAKE_CURRENT_BINARY_DIR}/cameras-e2e LABELS e2e slow TIMEOUT 600)
endif()
