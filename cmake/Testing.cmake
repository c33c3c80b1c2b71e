# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

# Test registration. Every CTest test carries one label, so that a kind runs alone:
# `ctest -L unit` (QtTest, seconds), `ctest -L cost` (QtTest suites that count system calls
# with strace over directories of 200,000 entries), `ctest -L crash` (QtTest suites that kill
# a writer at every step, over and over), `ctest -L e2e` (real programs under Xvfb),
# `ctest -L bench` (benchmarks run once to show they still measure), `ctest -L style` (the
# code's layout, cmake/Style.cmake). A bare `ctest` runs all.
# Names read <area>.<suite>, e.g. placekeeper.boundsfile, e2e.sizeprobe.Window.

# A QtTest executable tst_<area>_<suite> from SOURCES, linked to LIBRARIES, run on Qt's
# offscreen platform as the test <area>.<suite>, labelled LABEL (unit unless given).
# APART runs the test functions APART_FUNCTIONS as a test of their own,
# <area>.<suite>.<APART> labelled APART_LABEL, and <area>.<suite> runs every other one.
#
#   add_unit_test(AREA SUITE SOURCES file... [LIBRARIES lib...] [DEFINITIONS def...]
#                 [DEPENDS target...] [ENVIRONMENT var=value...] [TIMEOUT seconds] [LABEL label]
#                 [APART name APART_LABEL label APART_FUNCTIONS function...])
function(add_unit_test area suite)
    cmake_parse_arguments(PARSE_ARGV 2 TEST "" "TIMEOUT;LABEL;APART;APART_LABEL"
        "SOURCES;LIBRARIES;DEFINITIONS;DEPENDS;ENVIRONMENT;APART_FUNCTIONS")
    set(executable tst_${area}_${suite})
    qt_add_executable(${executable} ${TEST_SOURCES})
    target_link_libraries(${executable} PRIVATE ${TEST_LIBRARIES} Qt6::Test warnings)
    target_include_directories(${executable} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    if(TEST_DEFINITIONS)
        target_compile_definitions(${executable} PRIVATE ${TEST_DEFINITIONS})
    endif()
    if(TEST_DEPENDS)
        add_dependencies(${executable} ${TEST_DEPENDS})
    endif()
    if(NOT TEST_TIMEOUT)
        set(TEST_TIMEOUT 120)
    endif()
    if(NOT TEST_LABEL)
        set(TEST_LABEL unit)
    endif()
    set(environment "QT_QPA_PLATFORM=offscreen;${TEST_ENVIRONMENT}")

    if(TEST_APART)
        if(NOT TEST_APART_LABEL OR NOT TEST_APART_FUNCTIONS)
            message(FATAL_ERROR "add_unit_test: ${area}.${suite}.${TEST_APART} needs APART_LABEL and APART_FUNCTIONS")
        endif()
        add_test(NAME ${area}.${suite}.${TEST_APART} COMMAND ${executable} ${TEST_APART_FUNCTIONS})
        set_tests_properties(${area}.${suite}.${TEST_APART} PROPERTIES
            LABELS ${TEST_APART_LABEL} TIMEOUT ${TEST_TIMEOUT} ENVIRONMENT "${environment}")
        # QtTest has no option to leave functions out: the rest are the ones it lists, so that a
        # function added later runs here without being named.
        set(others)
        foreach(function IN LISTS TEST_APART_FUNCTIONS)
            list(APPEND others -e ${function})
        endforeach()
        add_test(NAME ${area}.${suite}
                 COMMAND sh -c [[exec "$0" $("$0" -functions | sed 's/()$//' | grep -vx "$@")]]
                         $<TARGET_FILE:${executable}> ${others})
    else()
        add_test(NAME ${area}.${suite} COMMAND ${executable})
    endif()
    set_tests_properties(${area}.${suite} PROPERTIES
        LABELS ${TEST_LABEL} TIMEOUT ${TEST_TIMEOUT} ENVIRONMENT "${environment}")
endfunction()
