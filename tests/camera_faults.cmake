# RTSP and ONVIF cameras end to end: one CTest test per case of
# tests/camera_faults.py (the headless client against the simulator's RTSP
# server and ONVIF camera). Long cases carry the label "slow".
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  tolvik_case_tests(${CMAKE_CURRENT_LIST_DIR}/camera_faults.py camera_
    ${CMAKE_CURRENT_BINARY_DIR}/camera_faults 300 faults camera_faults)
endif()
