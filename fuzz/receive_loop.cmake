tolvik_fuzz_target(NAME receive_loop SOURCES ${CMAKE_CURRENT_LIST_DIR}/receive_loop_fuzz.cpp
  LIBS tolvik_protocol CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/receive_loop
  DICT ${CMAKE_CURRENT_LIST_DIR}/session_packet.dict)
