# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

# Test registration. Every CTest test carries one label, so that a kind runs alone:
# `ctest -L unit` (QtTest, seconds), `ctest -L e2e` (real programs under Xvfb),
# `ctest -L bench` (benchmarks run once to show they still measure).
# Names read <area>.<suite>, e.g. placekeeper.boundsfile, e2e.sizeprobe.Window.

# A QtTest executable tst_<area>_<suite> from SOURCES, linked to LIBRARIES, run on Qt's
# offscreen platform as the test <area>.<suite>.
#
#   add_unit_test(AREA SUITE SOURCES file... [LIBRARIES lib...] [DEFINITIONS def...]
#                 [DEPENDS target...] [ENVIRONMENT var=value...] [TIMEOUT seconds])
function(add_unit_test area suite)
    cmake_parse_arguments(PARSE_ARGV 2 TEST "" "TIMEOUT" "SOURCES;LIBRARIES;DEFINITIONS;DEPENDS;ENVIRONMENT")
    set(executable tst_${area}_${suite})
    qt_add_executable(${executable} ${TEST_SOURCES})
    target_link_libraries(${executable} PRIVATE ${TEST_LIBRARIES} Qt6::Test)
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
    add_test(NAME ${area}.${suite} COMMAND ${executable})
    set_tests_properties(${area}.${suite} PROPERTIES
        LABELS unit TIMEOUT ${TEST_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${TEST_ENVIRONMENT}")
endfunction()
