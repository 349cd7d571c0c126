# The skin text parser with the whole player skin load and the skin report.
tolvik_fuzz_target(NAME skin SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_fuzz.cpp
  LIBS tolvik_ui_skin CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/skin)
