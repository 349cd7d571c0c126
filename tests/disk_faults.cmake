# Disk faults: the client with a read-only and with a full application folder
# (a tmpfs in a private mount namespace; skipped where one cannot be made).
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  add_test(NAME disk_faults
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/disk_faults.py
      $<TARGET_FILE:tolvik> $<TARGET_FILE:tolvik-device> ${CMAKE_CURRENT_BINARY_DIR}/disk-faults)
  # The script has no timed steps: the speed flag is not needed.
  tolvik_script_test_env(disk_env disk_speed_unused)
  set_tests_properties(disk_faults PROPERTIES LABELS "faults" TIMEOUT 300 SKIP_RETURN_CODE 77
    ENVIRONMENT "${disk_env}")
endif()
