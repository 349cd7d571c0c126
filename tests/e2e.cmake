# The client end to end against the device simulator, headless. The sanitizer
# builds run it slower (script times x3). Qt and the libraries under it are
# not built with the sanitizers: ThreadSanitizer leaves out what races inside
# them (tests/tsan-qt.supp), and leak checks stay with the unit tests.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  set(e2e_script ${CMAKE_CURRENT_SOURCE_DIR}/e2e_client.py)
  tolvik_script_test(e2e_client SCRIPT ${e2e_script} WORKDIR ${CMAKE_CURRENT_BINARY_DIR}/e2e-client
    LABELS e2e TIMEOUT 600 NO_LEAK_CHECK)
  # A device that falls silent: shown stale after 5 s, given up after 10 s and
  # tried again.
  tolvik_script_test(e2e_client_reconnect SCRIPT ${e2e_script}
    WORKDIR ${CMAKE_CURRENT_BINARY_DIR}/e2e-client-reconnect ARGS --reconnect
    LABELS e2e slow TIMEOUT 900 NO_LEAK_CHECK)
endif()
