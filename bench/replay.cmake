# The replay buffer's processor cost over a real clip's packets.
add_executable(tolvik-replay-feed ${CMAKE_CURRENT_LIST_DIR}/replay_feed_main.cpp)
target_link_libraries(tolvik-replay-feed PRIVATE tolvik_replay)
