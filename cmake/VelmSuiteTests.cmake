# CTest runs a test program once per test suite, not once per test: most tests take a fraction
# of the time their program takes to start (a Qt application, fonts, under the sanitizers their
# checkers' set-up), so a process per test spent most of the test run starting processes. Tests
# named by the SERIAL patterns still run alone, each in a process of its own, while no other
# test runs. PER_TEST gives every test a process of its own, for programs whose tests leave
# windows, focus and settings behind for the next.
#
# velm_discover_suites(TARGET PREFIX LAUNCHER... [SERIAL pattern...] [PER_TEST])
# Registers the suites of TARGET as tests named PREFIX<suite>. They are listed when CTest starts
# (and again only after the program was rebuilt), so configuring needs no built program.
# A pattern is a test name where "*" stands for any text, as in GoogleTest's filters.
function(velm_discover_suites target prefix)
    cmake_parse_arguments(ARG "PER_TEST" "" "LAUNCHER;SERIAL" ${ARGN})
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
"set(VELM_SUITE_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(VELM_SUITE_LAUNCHER [==[${ARG_LAUNCHER}]==])
set(VELM_SUITE_PREFIX [==[${prefix}]==])
set(VELM_SUITE_SERIAL [==[${ARG_SERIAL}]==])
set(VELM_SUITE_PER_TEST ${ARG_PER_TEST})
set(VELM_SUITE_LIST [==[${list_file}]==])
include([==[${CMAKE_SOURCE_DIR}/cmake/VelmSuiteList.cmake]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
