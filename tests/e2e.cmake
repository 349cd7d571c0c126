# The client end to end against the device simulator, headless. The sanitizer
# builds run it slower (script times x3) and the normal build at full speed.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  set(e2e_args $<TARGET_FILE:tolvik> $<TARGET_FILE:tolvik-device>
      ${CMAKE_CURRENT_BINARY_DIR}/e2e-client)
  if(TOLVIK_SANITIZE)
    list(APPEND e2e_args --slow)
  endif()
  add_test(NAME e2e_client COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/e2e_client.py ${e2e_args})
  set_tests_properties(e2e_client PROPERTIES LABELS "e2e" TIMEOUT 600
    ENVIRONMENT "TOLVIK_DATA_DIR=${PROJECT_SOURCE_DIR};QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=")
endif()
