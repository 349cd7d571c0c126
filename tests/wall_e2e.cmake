# The camera wall end to end against the device simulator, headless: four
# tiles, one opened and steered, back, the next pages; a magnified window
# drawing the tiles at device pixels; and a device that has fewer cameras, is
# killed and comes back.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  set(wall_script ${CMAKE_CURRENT_SOURCE_DIR}/wall_e2e.py)
  tolvik_script_test(e2e_wall SCRIPT ${wall_script} WORKDIR ${CMAKE_CURRENT_BINARY_DIR}/e2e-wall
    LABELS e2e TIMEOUT 600 NO_LEAK_CHECK)
  tolvik_script_test(e2e_wall_zoom SCRIPT ${wall_script}
    WORKDIR ${CMAKE_CURRENT_BINARY_DIR}/e2e-wall-zoom ARGS --zoom
    LABELS e2e TIMEOUT 300 NO_LEAK_CHECK)
  tolvik_script_test(e2e_wall_faults SCRIPT ${wall_script}
    WORKDIR ${CMAKE_CURRENT_BINARY_DIR}/e2e-wall-faults ARGS --faults
    LABELS e2e slow TIMEOUT 600 NO_LEAK_CHECK)
endif()
