# SPDX-FileCopyrightText: 2026 The window-trio developers
# SPDX-License-Identifier: MIT

# The hardening Debian asks of a program: fortified libc calls, stack protector, stack
# clash and control-flow protection where the compiler has them, a position-independent
# executable, full RELRO with every symbol bound at load. Linked by the platform layer,
# each program's module and executable, and the start-up twins, so that they compare fair.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)

add_library(hardening INTERFACE)
# Fortification needs the optimiser; a Debug build would only warn.
target_compile_definitions(hardening INTERFACE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=3>)
target_compile_options(hardening INTERFACE -fstack-protector-strong)
foreach(flag IN ITEMS -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "HAVE${flag}" have)
    check_cxx_compiler_flag(${flag} ${have})
    if(${have})
        target_compile_options(hardening INTERFACE ${flag})
    endif()
endforeach()
target_link_options(hardening INTERFACE LINKER:-z,relro LINKER:-z,now)
set_target_properties(hardening PROPERTIES INTERFACE_POSITION_INDEPENDENT_CODE ON)
