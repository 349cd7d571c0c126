tolvik_fuzz_target(NAME skin_bitmap SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_bitmap_fuzz.cpp
  LIBS tolvik_ui_skin CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/skin_bitmap)
