# The dialogs end to end: the main window, the player view, the login,
# history and About dialogs and the script actions, in process, over the
# in-memory window and dialog systems and the real record file; and the Qt
# dialogs on the offscreen platform.
add_executable(tolvik_dialogs_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/dialogs_e2e_test.cpp)
target_link_libraries(tolvik_dialogs_e2e_tests PRIVATE tolvik_ui
  GTest::gtest GTest::gmock GTest::gtest_main)
target_compile_definitions(tolvik_dialogs_e2e_tests PRIVATE TOLVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
gtest_discover_tests(tolvik_dialogs_e2e_tests DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS dialogs_e2e TIMEOUT 120)

if(TARGET tolvik_platform_qt)
  add_executable(tolvik_dialogs_qt_tests ${CMAKE_CURRENT_LIST_DIR}/dialogs_qt_test.cpp)
  target_link_libraries(tolvik_dialogs_qt_tests PRIVATE tolvik_ui tolvik_platform_qt
    GTest::gtest GTest::gmock)
  gtest_discover_tests(tolvik_dialogs_qt_tests DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS dialogs_e2e TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()

# The headless client against the device simulator: login, auto-connect on
# the next start, language, history; several client runs, so labelled slow.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET tolvik AND TARGET tolvik-device)
  tolvik_script_test(dialogs_e2e_client SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/dialogs_e2e.py
    WORKDIR ${CMAKE_CURRENT_BINARY_DIR}/dialogs-e2e LABELS dialogs_e2e slow TIMEOUT 600)
endif()
