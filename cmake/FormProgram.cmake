# SPDX-FileCopyrightText: 2026 The window-trio developers
# SPDX-License-Identifier: MIT

# A program made of one form module: the module (its window, form description and
# handlers, plus any sources of its own) as a static library that the tests link, and a
# thin executable over it, with the program's icon (data/icons/<program>.svg) compiled in
# as :/icon/<program>.svg.
#
#   add_form_program(NAME SOURCES file...)

# At every start the dynamic linker binds each symbol the executable takes from a
# library (the hardened build binds all of them at load), and it looks every symbol
# of every library up through the libraries in the order the executable names them.
# So a program leaves out the platform code it never calls, and names Qt's libraries
# first, as a bare Qt program does: libxcb ahead of them was searched in vain for
# nearly every symbol Qt binds.
add_library(program_linking INTERFACE)
target_compile_options(program_linking INTERFACE -ffunction-sections -fdata-sections)
target_link_options(program_linking INTERFACE LINKER:--gc-sections)
# All code that goes into the programs links this, so the trees' own paths leave its debug
# information here too: a build is the same byte for byte wherever it was made. The build
# tree comes last, the map that wins where it lies inside the source tree.
target_compile_options(program_linking INTERFACE
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)

function(add_form_program program)
    cmake_parse_arguments(PARSE_ARGV 1 FORM "" "" "SOURCES")
    set(module ${program}_module)
    qt_add_library(${module} STATIC ${FORM_SOURCES})
    # The module's header holds the generated form by value, so its users see the
    # generated header too.
    target_include_directories(${module} PUBLIC
        ${CMAKE_CURRENT_SOURCE_DIR}
        ${CMAKE_CURRENT_BINARY_DIR}/${module}_autogen/include)
    target_link_libraries(${module} PUBLIC platform Qt6::Widgets PRIVATE hardening program_linking)

    qt_add_executable(${program} main.cpp)
    target_link_libraries(${program} PRIVATE Qt6::Widgets ${module} hardening program_linking)
    # rcc's first format records no modification times, so the program does not change with
    # the time the icon was checked out. It has no mark for zstd, which a QtCore without it
    # would then misread; zlib it reads everywhere.
    qt_add_resources(${program} icon PREFIX /icon BASE ${PROJECT_SOURCE_DIR}/data/icons
                     FILES ${PROJECT_SOURCE_DIR}/data/icons/${program}.svg
                     OPTIONS --format-version 1 --no-zstd)
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
