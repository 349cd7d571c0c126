# Disk faults: the client with a read-only and with a full application folder
# (a tmpfs in a private mount namespace; skipped where one cannot be made).
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  tolvik_script_test(disk_faults SCRIPT ${CMAKE_CURRENT_LIST_DIR}/disk_faults.py
    WORKDIR ${CMAKE_CURRENT_BINARY_DIR}/disk-faults LABELS faults TIMEOUT 300)
  set_tests_properties(disk_faults PROPERTIES SKIP_RETURN_CODE 77)
endif()
