# The client end to end against the device simulator, headless. The sanitizer
# builds run it slower (script times x3). Qt and the libraries under it are
# not built with the sanitizers: ThreadSanitizer leaves out what races inside
# them (tests/tsan-qt.supp), and leak checks stay with the unit tests.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  set(e2e_run Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/e2e_client.py
      $<TARGET_FILE:tolvik> $<TARGET_FILE:tolvik-device>)
  tolvik_script_test_env(e2e_env e2e_speed NO_LEAK_CHECK)
  add_test(NAME e2e_client COMMAND ${e2e_run} ${CMAKE_CURRENT_BINARY_DIR}/e2e-client ${e2e_speed})
  set_tests_properties(e2e_client PROPERTIES LABELS "e2e" TIMEOUT 600 ENVIRONMENT "${e2e_env}")
  # A device that falls silent: about half a minute until the client gives up
  # on the connection and reconnects.
  add_test(NAME e2e_client_reconnect
           COMMAND ${e2e_run} ${CMAKE_CURRENT_BINARY_DIR}/e2e-client-reconnect ${e2e_speed} --reconnect)
  set_tests_properties(e2e_client_reconnect PROPERTIES LABELS "e2e;slow" TIMEOUT 900
    ENVIRONMENT "${e2e_env}")
endif()
