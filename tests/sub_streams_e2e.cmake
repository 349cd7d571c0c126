# An ONVIF camera's sub and main streams switched without a gap in the
# desktop application, against the simulator.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  tolvik_case_tests(${CMAKE_CURRENT_LIST_DIR}/sub_streams_e2e.py e2e_sub_streams_
    ${CMAKE_CURRENT_BINARY_DIR}/e2e-sub-streams 300 e2e desktop)
endif()
