# The live view recovering by itself end to end: one CTest test per case of
# tests/live_recovery_e2e.py (the headless client against tolvik-device, its
# RTSP server and ONVIF camera, stopped and started again). Long cases carry
# the label "slow".
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  tolvik_case_tests(${CMAKE_CURRENT_LIST_DIR}/live_recovery_e2e.py live_
    ${CMAKE_CURRENT_BINARY_DIR}/live_recovery 400 e2e live_recovery)
endif()
