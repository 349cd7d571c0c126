# The desktop application end to end against the simulator: a saved layout
# comes back, window changes leave the streams alone, an outage recovers. One
# test per case of the script.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  tolvik_case_tests(${CMAKE_CURRENT_LIST_DIR}/desktop_app_e2e.py e2e_desktop_app_
    ${CMAKE_CURRENT_BINARY_DIR}/e2e-desktop-app 300 e2e desktop)
endif()
