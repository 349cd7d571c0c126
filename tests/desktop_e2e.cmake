# The desktop layout end to end against the device simulator, headless (see
# tests/e2e.cmake for the sanitizer settings).
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  tolvik_script_test(e2e_desktop SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/desktop_e2e.py
    WORKDIR ${CMAKE_CURRENT_BINARY_DIR}/e2e-desktop LABELS e2e TIMEOUT 300 NO_LEAK_CHECK)
endif()
