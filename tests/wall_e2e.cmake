# The camera wall end to end against the device simulator, headless: four
# tiles, one opened and steered, back, the next pages; a magnified window
# drawing the tiles at device pixels; and a device that has fewer cameras, is
# killed and comes back.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  set(wall_run Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/wall_e2e.py
      $<TARGET_FILE:tolvik> $<TARGET_FILE:tolvik-device>)
  tolvik_script_test_env(wall_env wall_speed NO_LEAK_CHECK)
  add_test(NAME e2e_wall COMMAND ${wall_run} ${CMAKE_CURRENT_BINARY_DIR}/e2e-wall ${wall_speed})
  set_tests_properties(e2e_wall PROPERTIES LABELS "e2e" TIMEOUT 600 ENVIRONMENT "${wall_env}")
  add_test(NAME e2e_wall_zoom
           COMMAND ${wall_run} ${CMAKE_CURRENT_BINARY_DIR}/e2e-wall-zoom ${wall_speed} --zoom)
  set_tests_properties(e2e_wall_zoom PROPERTIES LABELS "e2e" TIMEOUT 300
    ENVIRONMENT "${wall_env}")
  add_test(NAME e2e_wall_faults
           COMMAND ${wall_run} ${CMAKE_CURRENT_BINARY_DIR}/e2e-wall-faults ${wall_speed} --faults)
  set_tests_properties(e2e_wall_faults PROPERTIES LABELS "e2e;slow" TIMEOUT 600
    ENVIRONMENT "${wall_env}")
endif()
