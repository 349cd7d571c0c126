tolvik_fuzz_target(NAME open_url SOURCES ${CMAKE_CURRENT_LIST_DIR}/open_url_fuzz.cpp
  LIBS tolvik_protocol CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/open_url
  DICT ${CMAKE_CURRENT_LIST_DIR}/open_url.dict)
