tolvik_fuzz_target(NAME gif SOURCES ${CMAKE_CURRENT_LIST_DIR}/gif_fuzz.cpp
  LIBS tolvik_ui_skin CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/gif)
