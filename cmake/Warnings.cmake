# SPDX-FileCopyrightText: 2027 The window-trio developers
# SPDX-License-Identifier: MIT

# The warnings Qt and KDE build with, linked by every target of the project. CI turns each
# into an error (CMAKE_COMPILE_WARNING_AS_ERROR, scripts/test.sh), so that none comes back.
add_library(warnings INTERFACE)
target_compile_options(warnings INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align -Wformat-security
    -Wpointer-arith -Wundef -Wvla -Wdate-time -Wsuggest-override
    $<$<CXX_COMPILER_ID:GNU>:-Wlogical-op>
    # A table row names only the fields that differ from the defaults (designated
    # initialisers); the rest keep their defaults on purpose.
    -Wno-missing-field-initializers)
