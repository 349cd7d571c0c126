tolvik_fuzz_target(NAME xml SOURCES ${CMAKE_CURRENT_LIST_DIR}/xml_fuzz.cpp
  LIBS tolvik_records CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/xml DICT ${CMAKE_CURRENT_LIST_DIR}/xml.dict)
