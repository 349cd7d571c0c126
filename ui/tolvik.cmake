# The tolvik executable: the client on Qt 6 Widgets, with the skinned window
# (ui) and the desktop application (desktop).
add_executable(tolvik ${CMAKE_CURRENT_SOURCE_DIR}/tolvik_main.cpp
                      ${CMAKE_CURRENT_SOURCE_DIR}/tolvik_desktop_main.cpp)
target_link_libraries(tolvik PRIVATE tolvik_ui tolvik_desktop tolvik_platform_qt)
