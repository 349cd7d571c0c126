# The time from a replay jump to its picture in a 5-minute buffer.
add_executable(tolvik-replay-seek ${CMAKE_CURRENT_LIST_DIR}/replay_seek_main.cpp)
target_link_libraries(tolvik-replay-seek PRIVATE tolvik_stream)
