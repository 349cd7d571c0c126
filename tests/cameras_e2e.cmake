# Any camera end to end (tests/cameras_e2e.py): a device, an RTSP address and
# an ONVIF camera of the simulator saved, played, steered, photographed, on
# one wall, and back by themselves after the simulator restarts.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  set(cameras_e2e_args $<TARGET_FILE:tolvik> $<TARGET_FILE:tolvik-device>
      ${CMAKE_CURRENT_BINARY_DIR}/cameras-e2e)
  set(cameras_e2e_env "TOLVIK_DATA_DIR=${PROJECT_SOURCE_DIR}" "QT_QPA_PLATFORM=offscreen" "XDG_RUNTIME_DIR=")
  if(TOLVIK_SANITIZE)
    list(APPEND cameras_e2e_args --slow)
    list(APPEND cameras_e2e_env "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan-qt.supp")
  endif()
  add_test(NAME cameras_e2e COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/cameras_e2e.py
    ${cameras_e2e_args})
  set_tests_properties(cameras_e2e PROPERTIES LABELS "e2e;slow" TIMEOUT 600
    ENVIRONMENT "${cameras_e2e_env}")
endif()
