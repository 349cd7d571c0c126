tolvik_fuzz_target(NAME session_packet SOURCES ${CMAKE_CURRENT_LIST_DIR}/session_packet_fuzz.cpp
  LIBS tolvik_protocol CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/session_packet
  DICT ${CMAKE_CURRENT_LIST_DIR}/session_packet.dict)
