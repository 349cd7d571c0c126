tolvik_fuzz_target(NAME config_ini SOURCES ${CMAKE_CURRENT_LIST_DIR}/config_ini_fuzz.cpp
  LIBS tolvik_shell CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/config_ini)
