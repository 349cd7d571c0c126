# RTSP and ONVIF cameras end to end: one CTest test per case of
# tests/camera_faults.py (the headless client against the simulator's RTSP
# server and ONVIF camera). Long cases carry the label "slow".
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/camera_faults.py --list
    OUTPUT_VARIABLE camera_cases OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE camera_list_rc)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/camera_faults.py)
  if(camera_list_rc EQUAL 0)
    string(REPLACE "\n" ";" camera_cases "${camera_cases}")
    tolvik_script_test_env(camera_env camera_slow)
    foreach(case IN LISTS camera_cases)
      set(labels faults camera_faults)
      if(case MATCHES "stream-stops|restarts")
        list(APPEND labels slow)
      endif()
      add_test(NAME camera_${case}
        COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/camera_faults.py
          $<TARGET_FILE:tolvik> $<TARGET_FILE:tolvik-device> ${CMAKE_CURRENT_BINARY_DIR}/camera_faults
          ${camera_slow} ${case})
      set_tests_properties(camera_${case} PROPERTIES LABELS "${labels}" TIMEOUT 300
        ENVIRONMENT "${camera_env}")
    endforeach()
  endif()
endif()
