# A 16-tile wall on an address that never answers: the window keeps answering.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik)
  # No simulator here, so not tolvik_script_test: only its environment.
  tolvik_script_test_env(silent_env silent_speed NO_LEAK_CHECK)
  add_test(NAME e2e_wall_silent
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/wall_silent_e2e.py
                   $<TARGET_FILE:tolvik> ${CMAKE_CURRENT_BINARY_DIR}/e2e-wall-silent ${silent_speed})
  set_tests_properties(e2e_wall_silent PROPERTIES LABELS "e2e" TIMEOUT 300
    ENVIRONMENT "${silent_env}")
endif()
