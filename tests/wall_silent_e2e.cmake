# A 16-tile wall on an address that never answers: the window keeps answering.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik)
  set(silent_env "TOLVIK_DATA_DIR=${PROJECT_SOURCE_DIR}" "QT_QPA_PLATFORM=offscreen")
  set(silent_speed "")
  if(TOLVIK_SANITIZE)
    set(silent_speed --slow)
    list(APPEND silent_env "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tsan-qt.supp"
         "ASAN_OPTIONS=detect_leaks=0")
  endif()
  add_test(NAME e2e_wall_silent
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/wall_silent_e2e.py
                   $<TARGET_FILE:tolvik> ${CMAKE_CURRENT_BINARY_DIR}/e2e-wall-silent ${silent_speed})
  set_tests_properties(e2e_wall_silent PROPERTIES LABELS "e2e" TIMEOUT 300
    ENVIRONMENT "${silent_env}")
endif()
