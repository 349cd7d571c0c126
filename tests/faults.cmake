# Fault injection end to end: one CTest test per case of tests/faults.py (the
# headless client against tolvik-device in a fault mode). Long cases carry the
# label "slow"; sanitizer builds run the scripts three times slower.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/faults.py --list
    OUTPUT_VARIABLE fault_cases OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE fault_list_rc)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/faults.py)
  if(fault_list_rc EQUAL 0)
    string(REPLACE "\n" ";" fault_cases "${fault_cases}")
    tolvik_script_test_env(fault_env fault_slow)
    foreach(line IN LISTS fault_cases)
      string(REPLACE " " ";" fields "${line}")
      list(GET fields 0 case)
      set(labels faults)
      if(line MATCHES " slow$")
        list(APPEND labels slow)
      endif()
      add_test(NAME faults_${case}
        COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/faults.py
          $<TARGET_FILE:tolvik> $<TARGET_FILE:tolvik-device> ${CMAKE_CURRENT_BINARY_DIR}/faults
          ${fault_slow} ${case})
      set_tests_properties(faults_${case} PROPERTIES LABELS "${labels}" TIMEOUT 400
        ENVIRONMENT "${fault_env}")
    endforeach()
  endif()
endif()
