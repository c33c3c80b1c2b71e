// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

// Preloaded into a program (LD_PRELOAD), ends it as soon as it asks the X server to map
// a window: what a program does up to its first map can then be counted by a tool that
// reports at exit, such as callgrind, free of the machine's noise.

#include <xcb/xcb.h>

#include <dlfcn.h>
#include <unistd.h>

extern "C" xcb_void_cookie_t xcb_map_window(xcb_connection_t *connection, xcb_window_t window)
{
    using MapWindow = xcb_void_cookie_t (*)(xcb_connection_t *, xcb_window_t);
    static const auto next = reinterpret_cast<MapWindow>(dlsym(RTLD_NEXT, "xcb_map_window"));
    const xcb_void_cookie_t cookie = next(connection, window);
    xcb_flush(connection);
    _exit(0);
    return cookie;
}
