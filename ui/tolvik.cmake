# The tolvik executable: the client on Qt 6 Widgets.
add_executable(tolvik ${CMAKE_CURRENT_SOURCE_DIR}/tolvik_main.cpp)
target_link_libraries(tolvik PRIVATE tolvik_ui tolvik_platform_qt)
