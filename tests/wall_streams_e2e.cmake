# A four-tile wall's streams end to end in the desktop layout: resizing the
# window never reaches them, and they recover from an outage of the
# simulator by themselves. One test per case of the script.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  tolvik_case_tests(${CMAKE_CURRENT_LIST_DIR}/wall_streams_e2e.py e2e_wall_streams_
    ${CMAKE_CURRENT_BINARY_DIR}/e2e-wall-streams 300 e2e)
endif()
