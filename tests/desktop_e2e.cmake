# The desktop layout end to end against the device simulator, headless (see
# tests/e2e.cmake for the sanitizer settings).
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  tolvik_script_test_env(desktop_e2e_env desktop_e2e_speed NO_LEAK_CHECK)
  add_test(NAME e2e_desktop
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/desktop_e2e.py
                   $<TARGET_FILE:tolvik> $<TARGET_FILE:tolvik-device>
                   ${CMAKE_CURRENT_BINARY_DIR}/e2e-desktop ${desktop_e2e_speed})
  set_tests_properties(e2e_desktop PROPERTIES LABELS "e2e" TIMEOUT 300
    ENVIRONMENT "${desktop_e2e_env}")
endif()
