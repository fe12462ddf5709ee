# Helpers that keep every folder's CMakeLists.txt to a line or two.
# Sources are globbed (CONFIGURE_DEPENDS), so adding a unit needs no CMake edit.

# qvu_library(<target> [DEPS <targets...>])
# A static library from the .cpp/.h/.ui/.qrc files of the current folder.
# Headers are included by their path from the project root: #include "qvu/core/QvuStrings.h".
function(qvu_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# qvu_program(<target> [MAIN <file>] [DEPS <targets...>]): an executable of the suite,
# written to <build>/bin. With MAIN, only that file makes the executable; the folder's other
# sources become the static library <target>_units, which the program and its tests link.
function(qvu_program target)
  cmake_parse_arguments(ARG "" "MAIN" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  if(ARG_MAIN)
    get_filename_component(main ${ARG_MAIN} ABSOLUTE)
    list(REMOVE_ITEM sources ${main})
    add_library(${target}_units STATIC ${sources})
    target_include_directories(${target}_units PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target}_units PUBLIC ${ARG_DEPS})
    add_executable(${target} ${main})
    target_link_libraries(${target} PRIVATE ${target}_units)
  else()
    add_executable(${target} ${sources})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  endif()
endfunction()

# qvu_test(<target> [DEPS <targets...>] [ENVIRONMENT <VAR=value...>] [RESOURCE_LOCK <names...>])
# One GoogleTest executable from the .cpp files of the current tests/ folder. The shared
# main (tests/support) starts a QApplication on the offscreen platform and gives every
# test process its own XDG folders, so tests run in parallel and never touch $HOME. CTest
# runs each test on its own and the executable whole (<target>.whole, under de_DE.UTF-8).
function(qvu_test target)
  cmake_parse_arguments(ARG "" "" "DEPS;ENVIRONMENT;SINGLE_ENVIRONMENT;RESOURCE_LOCK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} qvu_test_main)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests/bin)
  # Extra environment of the tests (generator expressions allowed, e.g. a library path):
  # compiled into the executable and set by the shared main before any test runs, so it
  # holds however the test is started (ctest, a debugger, by hand).
  set(env_entries "")
  foreach(entry IN LISTS ARG_ENVIRONMENT)
    string(REPLACE "\\" "\\\\" entry "${entry}")
    string(REPLACE "\"" "\\\"" entry "${entry}")
    string(APPEND env_entries "    \"${entry}\",\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cpp
    CONTENT "extern const char *const qvu_test_environment[];\nconst char *const qvu_test_environment[] = {\n${env_entries}    nullptr};\n")
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cpp)
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  # SINGLE_ENVIRONMENT NAME=value: a variable of the test-by-test entries only (e.g. a locale
  # without a country that some tests need); the whole executable keeps the German locale below.
  set(single_props ${props})
  if(ARG_SINGLE_ENVIRONMENT)
    string(REPLACE "=" "=set:" modification "${ARG_SINGLE_ENVIRONMENT}")
    list(APPEND single_props ENVIRONMENT_MODIFICATION "${modification}")
  endif()
  gtest_discover_tests(${target}
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 120
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${single_props})
  # The whole executable in one process as well, so tests that disturb each other (shared
  # state, the order they run in) show as they do when the binary is run by hand. It runs under
  # the German locale a German practice's system has (decimal comma, German dates), the single
  # tests under the caller's: what wrongly follows the system locale shows without a second run.
  add_test(NAME ${target}.whole COMMAND ${target})
  set_tests_properties(${target}.whole PROPERTIES ${props})
  set_property(TEST ${target}.whole APPEND PROPERTY ENVIRONMENT "LC_ALL=de_DE.UTF-8")
endfunction()
