// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

// A plain X client to hold a program beside: one top-level window that asks once, before
// its map, for the outer frame X,Y,W,H under a window manager whose frame is L,R,T,B
// (its _NET_FRAME_EXTENTS, read from an earlier window), is mapped once and is then left
// alone until it is ended. Run it under mapclock to time it as the programs are timed.
//
//   plainmap --frame L,R,T,B X,Y,W,H

#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// WM_NORMAL_HINTS (ICCCM 4.1.2.3): 18 values, the flags first.
constexpr int SizeHintsLength = 18;
constexpr uint32_t UserPosition = 1 << 0;
constexpr uint32_t UserSize = 1 << 1;
constexpr uint32_t WindowGravity = 1 << 9;
constexpr int SizeHintsX = 1, SizeHintsY = 2, SizeHintsWidth = 3, SizeHintsHeight = 4, SizeHintsGravity = 17;
constexpr char Title[] = "plainmap";

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "plainmap: %s\n", what.c_str());
    std::exit(2);
}

xcb_atom_t intern(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, false, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

int main(int argc, char **argv)
{
    int left = 0, right = 0, top = 0, bottom = 0, x = 0, y = 0, width = 0, height = 0;
    if (argc != 4 || std::string_view(argv[1]) != "--frame"
        || std::sscanf(argv[2], "%d,%d,%d,%d", &left, &right, &top, &bottom) != 4
        || std::sscanf(argv[3], "%d,%d,%d,%d", &x, &y, &width, &height) != 4)
        fail("usage: plainmap --frame L,R,T,B X,Y,W,H");
    const int clientWidth = width - left - right;
    const int clientHeight = height - top - bottom;
    if (clientWidth <= 0 || clientHeight <= 0)
        fail("the frame leaves no client");

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        fail("cannot open the display");
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t background = screen->white_pixel;
    // The client where it sits inside the frame: a static gravity has the window manager
    // keep it there and put the frame around it.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(x + left), int16_t(y + top),
                      uint16_t(clientWidth), uint16_t(clientHeight), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, &background);

    uint32_t hints[SizeHintsLength] = {};
    hints[0] = UserPosition | UserSize | WindowGravity;
    hints[SizeHintsX] = uint32_t(x + left);
    hints[SizeHintsY] = uint32_t(y + top);
    hints[SizeHintsWidth] = uint32_t(clientWidth);
    hints[SizeHintsHeight] = uint32_t(clientHeight);
    hints[SizeHintsGravity] = XCB_GRAVITY_STATIC;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        SizeHintsLength, hints);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(std::strlen(Title)), Title);
    // How mapclock tells its window from the others.
    const uint32_t pid = uint32_t(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, intern(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_map_window(c, window);
    xcb_flush(c);

    // Shown until it is ended: a window goes with its connection.
    while (xcb_generic_event_t *event = xcb_wait_for_event(c))
        std::free(event);
    xcb_disconnect(c);
    return 0;
}
