# Disk faults: the client with a read-only and with a full application folder
# (a tmpfs in a private mount namespace; skipped where one cannot be made).
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  add_test(NAME disk_faults
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/disk_faults.py
      $<TARGET_FILE:tolvik> $<TARGET_FILE:tolvik-device> ${CMAKE_CURRENT_BINARY_DIR}/disk-faults)
  set(disk_env "TOLVIK_DATA_DIR=${PROJECT_SOURCE_DIR}" "QT_QPA_PLATFORM=offscreen" "XDG_RUNTIME_DIR=")
  if(TOLVIK_SANITIZE)
    # Qt's own threads are invisible to ThreadSanitizer (see tsan-qt.supp).
    list(APPEND disk_env "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan-qt.supp")
  endif()
  set_tests_properties(disk_faults PROPERTIES LABELS "faults" TIMEOUT 300 SKIP_RETURN_CODE 77
    ENVIRONMENT "${disk_env}")
endif()
