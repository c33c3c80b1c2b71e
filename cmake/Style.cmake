# SPDX-FileCopyrightText: 2026 The window-trio developers
# SPDX-License-Identifier: MIT

# One layout for all the C++ of the project, the one .clang-format describes:
# `ctest -L style` says which file differs, `clang-format -i FILE` lays it out. Debian 12's
# clang-format 14 and Debian 13's 19 lay the code out alike, and the suite checks it on both.
find_program(CLANG_FORMAT NAMES clang-format REQUIRED)
set(style_sources)
foreach(folder IN ITEMS platform sizeprobe huepicker placekeeper tests bench cmake)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    list(APPEND style_sources ${sources})
endforeach()
list(SORT style_sources)
add_test(NAME style.format COMMAND ${CLANG_FORMAT} --dry-run --Werror ${style_sources})
set_tests_properties(style.format PROPERTIES LABELS style)
