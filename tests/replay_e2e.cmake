# Replay, export and recording in the desktop application against the
# simulator: a 2x2 layout replayed in step, a step either way, a clip whose
# packets are the camera's, segments that survive SIGKILL.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  tolvik_case_tests(${CMAKE_CURRENT_LIST_DIR}/replay_e2e.py e2e_replay_
    ${CMAKE_CURRENT_BINARY_DIR}/e2e-replay 300 e2e desktop)
endif()
