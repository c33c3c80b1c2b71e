# SPDX-FileCopyrightText: 2026 The window-trio developers
# SPDX-License-Identifier: MIT

# A program made of one form module: the module (its window, form description and
# handlers, plus any sources of its own) as a static library that the tests link, and a
# thin executable over it, with the program's icon (data/icons/<program>.svg) compiled in,
# drawn at each of PROGRAM_ICON_SIDES as :/icon/<program>-<side>.
#
#   add_form_program(NAME SOURCES file... [LIBRARIES library...])
#
# The module stands on Platform::Widgets and the LIBRARIES of the layer its own sources
# use; the executable adds Platform::App.
#   add_program_icon(TARGET ICON)

# At every start the dynamic linker binds each symbol the executable takes from a
# library (the hardened build binds all of them at load), and it looks every symbol
# of every library up through the libraries in the order the executable names them.
# So a program leaves out the platform code it never calls, and names Qt's libraries
# first, as a bare Qt program does: libxcb ahead of them was searched in vain for
# nearly every symbol Qt binds.
add_library(program_linking INTERFACE)
target_compile_options(program_linking INTERFACE -ffunction-sections -fdata-sections)
target_link_options(program_linking INTERFACE LINKER:--gc-sections)
# Then libc and libstdc++ named first of all: the calls of every library into them, Qt's
# above all, are bound at the first library looked in, where behind Qt's libraries each was
# looked for in every one of those in vain (0.5 M instructions of each start). Every symbol
# binds to the library it bound to before (LD_DEBUG=bindings).
target_link_options(program_linking INTERFACE
    LINKER:--push-state,--no-as-needed,-l:libc.so.6,-l:libstdc++.so.6,--pop-state)
# All code that goes into the programs links this, so the trees' own paths leave its debug
# information here too: a build is the same byte for byte wherever it was made. The build
# tree comes last, the map that wins where it lies inside the source tree.
target_compile_options(program_linking INTERFACE
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)

# The sizes X11 takes a window's icon at, as the programs draw it. The one list of them:
# the window icon's code takes it from a header made from it (platform/app/programicon.h.in),
# the tests from their programs.json.
set(PROGRAM_ICON_SIDES 16 32 64 128)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

# Turns a drawn PNG into the pixels the window icon shows (cmake/iconpixels.cpp).
qt_add_executable(iconpixels ${CMAKE_CURRENT_LIST_DIR}/iconpixels.cpp)
target_link_libraries(iconpixels PRIVATE Qt6::Gui hardening warnings)

# Draws data/icons/<icon>.svg at each of PROGRAM_ICON_SIDES into <icon>-<side>.png, and
# compiles the pixels of each into the target as :/icon/<icon>-<side>, uncompressed, which
# the window icon shows as they lie: the program reads no PNG, and so loads no image
# plugins, no libpng, and takes no heap for the reading. Drawn here, an icon shown at these
# sizes needs no SVG renderer in the program. The target's PROGRAM_ICON_DIR holds the PNGs.
function(add_program_icon target icon)
    set(svg ${PROJECT_SOURCE_DIR}/data/icons/${icon}.svg)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_icon)
    file(MAKE_DIRECTORY ${dir})
    set(drawn)
    foreach(side IN LISTS PROGRAM_ICON_SIDES)
        set(png ${dir}/${icon}-${side}.png)
        set(pixels ${dir}/${icon}-${side})
        # librsvg writes no time into a PNG, so the same SVG gives the same bytes.
        add_custom_command(OUTPUT ${png}
            COMMAND ${RSVG_CONVERT} --width ${side} --height ${side} --output ${png} ${svg}
            DEPENDS ${svg} VERBATIM)
        add_custom_command(OUTPUT ${pixels}
            COMMAND iconpixels ${png} ${side} ${pixels}
            DEPENDS iconpixels ${png} VERBATIM)
        list(APPEND drawn ${pixels})
    endforeach()
    # rcc's first format records no modification times, so the program does not change with
    # the time the icon was drawn. Uncompressed, the pixels are read where they lie.
    qt_add_resources(${target} icon PREFIX /icon BASE ${dir} FILES ${drawn}
                     OPTIONS --format-version 1 --no-compress)
    set_target_properties(${target} PROPERTIES PROGRAM_ICON_DIR ${dir})
endfunction()

# The form description is the one source of the window's caption, its designed bounds and
# its controls' rectangles: reads them from <ui> into the target's FORM_CAPTION,
# FORM_DESIGNED_BOUNDS (left;top;width;height, at 96 dpi), FORM_CONTROLS (the names of the
# controls with a geometry) and FORM_CONTROL_<name> (x;y;width;height), for what the build
# makes beside the program (its delivered data, the tests' and the benchmark's lists). An
# edit of the description configures the build again.
function(read_form_description target ui)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ui})
    file(READ ${ui} form)
    set(space "[ \t\r\n]*")
    if(NOT form MATCHES "<property name=\"windowTitle\">${space}<string[^>]*>([^<]*)</string>")
        message(FATAL_ERROR "${ui}: the form has no windowTitle")
    endif()
    set(caption "${CMAKE_MATCH_1}")
    if(caption MATCHES "&#")
        message(FATAL_ERROR "${ui}: the caption holds a character reference; write the character")
    endif()
    string(REPLACE "&lt;" "<" caption "${caption}")
    string(REPLACE "&gt;" ">" caption "${caption}")
    string(REPLACE "&quot;" "\"" caption "${caption}")
    string(REPLACE "&apos;" "'" caption "${caption}")
    string(REPLACE "&amp;" "&" caption "${caption}")
    set(bounds)
    foreach(edge IN ITEMS Left Top Width Height)
        if(NOT form MATCHES "<property name=\"Designed${edge}\"[^>]*>${space}<number>(-?[0-9]+)</number>")
            message(FATAL_ERROR "${ui}: the form has no Designed${edge}")
        endif()
        list(APPEND bounds ${CMAKE_MATCH_1})
    endforeach()
    # Each control's own properties come before the widgets inside it.
    set(controls)
    string(REGEX MATCHALL "<widget class=\"[^\"]*\" name=\"[^\"]*\">" starts "${form}")
    list(POP_FRONT starts)
    foreach(start IN LISTS starts)
        string(FIND "${form}" "${start}" at)
        string(LENGTH "${start}" length)
        math(EXPR at "${at} + ${length}")
        string(SUBSTRING "${form}" ${at} -1 own)
        string(FIND "${own}" "<widget " inner)
        string(SUBSTRING "${own}" 0 ${inner} own)
        string(REGEX MATCH "name=\"([^\"]*)\"" name "${start}")
        set(name ${CMAKE_MATCH_1})
        if(own MATCHES "<property name=\"geometry\">${space}<rect>${space}<x>(-?[0-9]+)</x>${space}<y>(-?[0-9]+)</y>${space}<width>([0-9]+)</width>${space}<height>([0-9]+)</height>")
            list(APPEND controls ${name})
            set_target_properties(${target} PROPERTIES
                FORM_CONTROL_${name} "${CMAKE_MATCH_1};${CMAKE_MATCH_2};${CMAKE_MATCH_3};${CMAKE_MATCH_4}")
        endif()
    endforeach()
    set_target_properties(${target} PROPERTIES
        FORM_CAPTION "${caption}" FORM_DESIGNED_BOUNDS "${bounds}" FORM_CONTROLS "${controls}")
endfunction()

# <value> in double quotes, as C++ and JSON both read a string of printable text.
function(quoted_string out value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

function(add_form_program program)
    cmake_parse_arguments(PARSE_ARGV 1 FORM "" "" "SOURCES;LIBRARIES")
    set(form ${FORM_SOURCES})
    list(FILTER form INCLUDE REGEX "\\.ui$")
    list(LENGTH form forms)
    if(NOT forms EQUAL 1)
        message(FATAL_ERROR "add_form_program: ${program} needs one form description (.ui) among its SOURCES")
    endif()
    set(module ${program}_module)
    qt_add_library(${module} STATIC ${FORM_SOURCES})
    # The module's header holds the generated form by value, so its users see the
    # generated header too.
    target_include_directories(${module} PUBLIC
        ${CMAKE_CURRENT_SOURCE_DIR}
        ${CMAKE_CURRENT_BINARY_DIR}/${module}_autogen/include)
    target_link_libraries(${module} PUBLIC Platform::Widgets ${FORM_LIBRARIES} Qt6::Widgets PRIVATE hardening program_linking warnings)

    qt_add_executable(${program} main.cpp)
    target_link_libraries(${program} PRIVATE Qt6::Widgets ${module} Platform::App hardening program_linking warnings)
    add_program_icon(${program} ${program})
    read_form_description(${program} ${CMAKE_CURRENT_SOURCE_DIR}/${form})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
