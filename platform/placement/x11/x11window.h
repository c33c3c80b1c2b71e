// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QRect>
#include <QtGui/qwindowdefs.h>

#include <array>
#include <cstdint>
#include <optional>

#include "atoms.h"
#include "placement.h"

// The requests to the X server about a top-level window's place once the program has it,
// in the server's own pixels.
namespace Platform::X11 {

// What a notice that Qt hands to nativeEvent() may tell about the window.
enum class Notice {
    None,
    Map, // mapped
    Change, // moved, resized, reparented, exposed, its frame extents or state told
    SizeHints, // its WM_NORMAL_HINTS were written
};

// Holds the X server for the program's connection alone while it lives: the window manager
// reads nothing the program writes meanwhile until the program has written all of it.
class ServerGrab
{
public:
    explicit ServerGrab(xcb_connection_t *c);
    ~ServerGrab();
    ServerGrab(const ServerGrab &) = delete;
    ServerGrab &operator=(const ServerGrab &) = delete;

private:
    xcb_connection_t *m_connection;
};

// A message to the window manager about `window`, sent to the root as EWMH has it.
void tellWindowManager(xcb_connection_t *c, uint32_t type, uint32_t window, const std::array<uint32_t, 5> &data = {});

// One top-level window on the program's connection.
class Window
{
public:
    Window(xcb_connection_t *c, const Atoms &atoms, WId window);

    // Frame, client area and state together, in one round trip where the window manager
    // tells its frame. The frame is _NET_FRAME_EXTENTS where the source is those and the
    // window has them, else the client's ancestor that is a child of the root or of a
    // virtual root, its X border included: without a frame, the window's own border is
    // its frame.
    Placement::Seen look(Placement::FrameSource source) const;
    // Asks for the client area at `client`, root coordinates.
    void place(const QRect &client) const;
    // Asks the window manager to take `states` off the window (_NET_WM_STATE).
    void takeOff(Placement::States states) const;
    // Qt asks a window manager, at a scale other than 1, to size the window in steps of
    // the scale rounded, which leaves every other size out; this asks for any size again,
    // and where given, for the client area at `client`.
    void allowEverySize(const std::optional<QRect> &client = std::nullopt) const;
    Notice notice(const void *xcbEvent) const;
    // A ConfigureNotify about the window that no longer tells where it is in its parent,
    // made before a later change: one from before the window manager took the window into
    // its frame, say. Qt asks where the window is when it reads one, and would put the
    // window on the screen of that moment.
    bool outdated(const void *xcbEvent) const;

private:
    xcb_connection_t *m_connection;
    Atoms m_atoms;
    uint32_t m_window;
};

} // namespace Platform::X11
