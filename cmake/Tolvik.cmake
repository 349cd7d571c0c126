# One library per folder: every *.cpp in the folder (and its non-library
# subfolders) except *_test.cpp and *_fuzz.cpp goes into the library; every
# *_test.cpp goes into one GoogleTest binary for the folder.
function(tolvik_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  list(FILTER sources EXCLUDE REGEX "_(test|fuzz|main)\\.cpp$")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ex}")
    list(FILTER tests EXCLUDE REGEX "${ex}")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} ${scope} ${ARG_DEPS})
  target_compile_definitions(${name} ${scope} TOLVIK_VERSION="${TOLVIK_VERSION}")
  if(tests)
    add_executable(${name}_tests ${tests})
    # Tests find the default skin in the source tree. Only the tests carry the
    # path, so that the libraries' objects are the same in every checkout
    # (a compiler cache shares them).
    target_compile_definitions(${name}_tests PRIVATE TOLVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name})
  endif()
endfunction()

# A libFuzzer target: built only with TOLVIK_FUZZ=ON and clang. Its CTest
# (label "fuzz") runs it for TOLVIK_FUZZ_SECONDS over a scratch copy of the
# committed corpus, so the corpus in the tree never changes by a run.
#   tolvik_fuzz_target(NAME xml SOURCES xml_fuzz.cpp LIBS tolvik_records
#                      CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/xml [DICT file.dict])
set(TOLVIK_FUZZ_SECONDS 60 CACHE STRING "Seconds each fuzz target runs under CTest")
function(tolvik_fuzz_target)
  cmake_parse_arguments(ARG "" "NAME;CORPUS;DICT" "SOURCES;LIBS" ${ARGN})
  if(NOT TOLVIK_FUZZ)
    return()
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(WARNING "fuzz target ${ARG_NAME} needs clang; skipped")
    return()
  endif()
  set(target fuzz_${ARG_NAME})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  set(extra "")
  if(ARG_DICT)
    set(extra -dict=${ARG_DICT})
  endif()
  set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${target}-corpus)
  add_test(NAME ${target}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
      sh -c "rm -rf '${scratch}' && mkdir -p '${scratch}' && \"$0\" \"$@\"" $<TARGET_FILE:${target}>
      -max_total_time=${TOLVIK_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
      ${extra} ${scratch} ${ARG_CORPUS})
  set_tests_properties(${target} PROPERTIES LABELS "fuzz;slow" TIMEOUT 900)
endfunction()

# Includes every NAME.cmake beside the calling CMakeLists.txt and adds every
# subfolder that has a CMakeLists.txt, so that pieces can be added without
# touching one shared list.
# A macro, so that the pieces run in the folder's own scope.
macro(tolvik_include_pieces)
  file(GLOB _tolvik_pieces CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  foreach(_tolvik_piece IN LISTS _tolvik_pieces)
    include(${_tolvik_piece})
  endforeach()
  tolvik_add_subfolders()
endmacro()

# Adds every subfolder that has a CMakeLists.txt.
function(tolvik_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# What an end-to-end script test (the headless client by script against the
# device simulator) runs with: ENV_VAR gets the environment (the source tree's
# data, Qt offscreen; under the sanitizers Qt's own races left out of
# ThreadSanitizer's reports, tests/tsan-qt.supp, and with NO_LEAK_CHECK no
# leak check at the client's exit) and SLOW_VAR the script's speed flag
# (--slow under the sanitizers: script times three times longer).
function(tolvik_script_test_env env_var slow_var)
  cmake_parse_arguments(PARSE_ARGV 2 arg "NO_LEAK_CHECK" "" "")
  set(env "TOLVIK_DATA_DIR=${PROJECT_SOURCE_DIR}" "QT_QPA_PLATFORM=offscreen" "XDG_RUNTIME_DIR=")
  set(slow "")
  if(TOLVIK_SANITIZE)
    set(slow --slow)
    list(APPEND env "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan-qt.supp")
    if(arg_NO_LEAK_CHECK)
      list(APPEND env "ASAN_OPTIONS=detect_leaks=0")
    endif()
  endif()
  set(${env_var} "${env}" PARENT_SCOPE)
  set(${slow_var} "${slow}" PARENT_SCOPE)
endfunction()

# One end-to-end script test: NAME runs SCRIPT TOLVIK TOLVIK_DEVICE WORKDIR
# [--slow] [ARGS...] in the script-test environment (NO_LEAK_CHECK as for
# tolvik_script_test_env), with LABELS, within TIMEOUT seconds.
function(tolvik_script_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_LEAK_CHECK" "SCRIPT;WORKDIR;TIMEOUT" "LABELS;ARGS")
  set(leak_flag "")
  if(arg_NO_LEAK_CHECK)
    set(leak_flag NO_LEAK_CHECK)
  endif()
  tolvik_script_test_env(env speed ${leak_flag})
  add_test(NAME ${name}
    COMMAND Python3::Interpreter ${arg_SCRIPT}
      $<TARGET_FILE:tolvik> $<TARGET_FILE:tolvik-device> ${arg_WORKDIR} ${speed} ${arg_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}" TIMEOUT ${arg_TIMEOUT}
    ENVIRONMENT "${env}")
endfunction()

# One CTest test per case of an end-to-end script of named cases
# (tests/e2e_support.py's run_cases; `SCRIPT --list` prints a case a line,
# " slow" after a long one): PREFIX<case> runs SCRIPT TOLVIK TOLVIK_DEVICE
# WORKDIR [--slow] <case> in the script-test environment, labelled with the
# remaining arguments (and "slow" for a long case), within TIMEOUT seconds.
function(tolvik_case_tests script prefix workdir timeout)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${script} --list
    OUTPUT_VARIABLE cases OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE list_rc)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  if(NOT list_rc EQUAL 0)
    return()
  endif()
  string(REPLACE "\n" ";" cases "${cases}")
  foreach(line IN LISTS cases)
    string(REPLACE " " ";" fields "${line}")
    list(GET fields 0 case)
    set(labels ${ARGN})
    if(line MATCHES " slow$")
      list(APPEND labels slow)
    endif()
    tolvik_script_test(${prefix}${case} SCRIPT ${script} WORKDIR ${workdir} ARGS ${case}
      LABELS ${labels} TIMEOUT ${timeout})
  endforeach()
endfunction()
