tolvik_fuzz_target(NAME soap_reply SOURCES ${CMAKE_CURRENT_LIST_DIR}/soap_reply_fuzz.cpp
  LIBS tolvik_onvif CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/soap_reply
  DICT ${CMAKE_CURRENT_LIST_DIR}/soap_reply.dict)
