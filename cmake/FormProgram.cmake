# SPDX-FileCopyrightText: 2026 The window-trio developers
# SPDX-License-Identifier: MIT

# A program made of one form module: the module (its window, form description and
# handlers, plus any sources of its own) as a static library that the tests link, and a
# thin executable over it, with the program's icon (data/icons/<program>.svg) compiled in
# as :/icon/<program>.svg.
#
#   add_form_program(NAME SOURCES file...)
function(add_form_program program)
    cmake_parse_arguments(PARSE_ARGV 1 FORM "" "" "SOURCES")
    set(module ${program}_module)
    qt_add_library(${module} STATIC ${FORM_SOURCES})
    # The module's header holds the generated form by value, so its users see the
    # generated header too.
    target_include_directories(${module} PUBLIC
        ${CMAKE_CURRENT_SOURCE_DIR}
        ${CMAKE_CURRENT_BINARY_DIR}/${module}_autogen/include)
    target_link_libraries(${module} PUBLIC platform Qt6::Widgets PRIVATE hardening)

    qt_add_executable(${program} main.cpp)
    target_link_libraries(${program} PRIVATE ${module} hardening)
    qt_add_resources(${program} icon PREFIX /icon BASE ${PROJECT_SOURCE_DIR}/data/icons
                     FILES ${PROJECT_SOURCE_DIR}/data/icons/${program}.svg)
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
