# Run by CTest at its start for one test program (see VelmSuiteTests.cmake): lists the program's
# tests, unless the list is newer than the program, and adds one test per suite, and one per
# test that must run alone.

# A GoogleTest filter pattern as a regular expression over the whole name.
function(velm_pattern_regex pattern out)
    string(REGEX REPLACE "([][.+?^$()|\\\\])" "\\\\\\1" escaped "${pattern}")
    string(REPLACE "*" ".*" escaped "${escaped}")
    set(${out} "^${escaped}$" PARENT_SCOPE)
endfunction()

function(velm_write_suite_list)
    execute_process(COMMAND ${VELM_SUITE_LAUNCHER} ${VELM_SUITE_PROGRAM} --gtest_list_tests
                    OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 120)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Cannot list the tests of ${VELM_SUITE_PROGRAM} (${result}):\n${listing}")
    endif()
    set(serial_regexes "")
    foreach(pattern ${VELM_SUITE_SERIAL})
        velm_pattern_regex("${pattern}" regex)
        list(APPEND serial_regexes "${regex}")
    endforeach()
    set(command "")
    foreach(word ${VELM_SUITE_LAUNCHER} ${VELM_SUITE_PROGRAM})
        string(APPEND command " [==[${word}]==]")
    endforeach()
    set(script "")
    set(suite "")
    set(alone "")
    set(suite_tests 0)
    # Appends the test of the suite read so far: all its tests but those that run alone (none
    # when they all do).
    macro(add_suite_test)
        if(suite AND NOT suite_tests EQUAL 0)
            set(filter "${suite}*")
            if(alone)
                list(JOIN alone ":" excluded)
                string(APPEND filter ":-${excluded}")
            endif()
            string(REGEX REPLACE "\\.$" "" suite_name "${suite}")
            string(APPEND script "add_test([==[${VELM_SUITE_PREFIX}${suite_name}]==]${command} "
                                 "[==[--gtest_filter=${filter}]==])\n"
                                 "set_tests_properties([==[${VELM_SUITE_PREFIX}${suite_name}]==] "
                                 "PROPERTIES TIMEOUT 1200)\n")
        endif()
    endmacro()
    # Parameter values in the listing may hold the list separator or brackets, which CMake's
    # lists would take as theirs; they stand aside while the listing is cut into lines.
    string(REPLACE ";" "<semicolon>" listing "${listing}")
    string(REPLACE "[" "<open>" listing "${listing}")
    string(REPLACE "]" "<close>" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line ${lines})
        string(REPLACE "<semicolon>" ";" line "${line}")
        string(REPLACE "<open>" "[" line "${line}")
        string(REPLACE "<close>" "]" line "${line}")
        # A suite line ("Suite." and perhaps a comment) starts at the margin; its tests are
        # indented ("  Test" and perhaps a comment).
        if(line MATCHES "^([^ #]+)")
            set(next_suite "${CMAKE_MATCH_1}")
            add_suite_test()
            set(suite "${next_suite}")
            set(alone "")
            set(suite_tests 0)
        elseif(line MATCHES "^  ([^ #]+)" AND suite)
            set(name "${suite}${CMAKE_MATCH_1}")
            set(serial FALSE)
            foreach(regex ${serial_regexes})
                if(name MATCHES "${regex}")
                    set(serial TRUE)
                    break()
                endif()
            endforeach()
            if(serial OR VELM_SUITE_PER_TEST)
                list(APPEND alone "${name}")
                set(properties "TIMEOUT 600")
                if(serial)
                    string(APPEND properties " RUN_SERIAL TRUE")
                endif()
                string(APPEND script "add_test([==[${VELM_SUITE_PREFIX}${name}]==]${command} "
                                     "[==[--gtest_filter=${name}]==])\n"
                                     "set_tests_properties([==[${VELM_SUITE_PREFIX}${name}]==] "
                                     "PROPERTIES ${properties})\n")
            else()
                math(EXPR suite_tests "${suite_tests} + 1")
            endif()
        endif()
    endforeach()
    add_suite_test()
    file(WRITE "${VELM_SUITE_LIST}" "${script}")
endfunction()

if(NOT EXISTS "${VELM_SUITE_PROGRAM}")
    # As an unbuilt program's tests would: one test that fails and says why.
    get_filename_component(program_name "${VELM_SUITE_PROGRAM}" NAME)
    add_test("${VELM_SUITE_PREFIX}NOT_BUILT" "${program_name}_NOT_BUILT")
elseif(NOT EXISTS "${VELM_SUITE_LIST}" OR "${VELM_SUITE_PROGRAM}" IS_NEWER_THAN "${VELM_SUITE_LIST}")
    velm_write_suite_list()
    include("${VELM_SUITE_LIST}")
else()
    include("${VELM_SUITE_LIST}")
endif()
