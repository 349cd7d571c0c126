# Fault injection end to end: one CTest test per case of tests/faults.py (the
# headless client against tolvik-device in a fault mode). Long cases carry the
# label "slow"; sanitizer builds run the scripts three times slower.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  tolvik_case_tests(${CMAKE_CURRENT_LIST_DIR}/faults.py faults_
    ${CMAKE_CURRENT_BINARY_DIR}/faults 400 faults)
endif()
