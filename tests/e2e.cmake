# The client end to end against the device simulator, headless. The sanitizer
# builds run it slower (script times x3). Qt and the libraries under it are
# not built with the sanitizers: ThreadSanitizer leaves out what races inside
# them (tests/tsan-qt.supp), and leak checks stay with the unit tests.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  set(e2e_args $<TARGET_FILE:tolvik> $<TARGET_FILE:tolvik-device>
      ${CMAKE_CURRENT_BINARY_DIR}/e2e-client)
  set(e2e_env "TOLVIK_DATA_DIR=${PROJECT_SOURCE_DIR}" "QT_QPA_PLATFORM=offscreen")
  if(TOLVIK_SANITIZE)
    list(APPEND e2e_args --slow)
    list(APPEND e2e_env "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tsan-qt.supp"
         "ASAN_OPTIONS=detect_leaks=0")
  endif()
  add_test(NAME e2e_client COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/e2e_client.py ${e2e_args})
  set_tests_properties(e2e_client PROPERTIES LABELS "e2e" TIMEOUT 600 ENVIRONMENT "${e2e_env}")
endif()
