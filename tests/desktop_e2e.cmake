# The desktop layout end to end against the device simulator, headless (see
# tests/e2e.cmake for the sanitizer settings).
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  set(desktop_e2e_env "TOLVIK_DATA_DIR=${PROJECT_SOURCE_DIR}" "QT_QPA_PLATFORM=offscreen")
  set(desktop_e2e_speed "")
  if(TOLVIK_SANITIZE)
    set(desktop_e2e_speed --slow)
    list(APPEND desktop_e2e_env
         "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tsan-qt.supp"
         "ASAN_OPTIONS=detect_leaks=0")
  endif()
  add_test(NAME e2e_desktop
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/desktop_e2e.py
                   $<TARGET_FILE:tolvik> $<TARGET_FILE:tolvik-device>
                   ${CMAKE_CURRENT_BINARY_DIR}/e2e-desktop ${desktop_e2e_speed})
  set_tests_properties(e2e_desktop PROPERTIES LABELS "e2e" TIMEOUT 300
    ENVIRONMENT "${desktop_e2e_env}")
endif()
