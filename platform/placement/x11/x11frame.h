// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QRect>
#include <QWindow>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "placement.h"

typedef struct xcb_connection_t xcb_connection_t;

// The requests to the X server about a top-level window's place and frame, in its own
// pixels. Off X11 (offscreen, Wayland-native) there is no connection, and the form falls
// back to Qt.
namespace Platform::X11 {

// The program's connection, if it runs on X11.
xcb_connection_t *connection();

// The names the requests use, interned once per question or window.
struct Atoms
{
    uint32_t supportingWmCheck = 0;
    uint32_t supported = 0;
    uint32_t requestFrameExtents = 0;
    uint32_t frameExtents = 0;
    uint32_t windowType = 0;
    uint32_t windowTypeNormal = 0;
    uint32_t motifHints = 0;
    uint32_t wmState = 0;
    uint32_t wmStateMaximizedVert = 0;
    uint32_t wmStateMaximizedHorz = 0;
    uint32_t wmStateShaded = 0;
    uint32_t wmStateFullscreen = 0;
};

// WM_CLASS as Qt's X11 platform fills it for the program's windows (ICCCM 4.1.2.5):
// the instance from -name, RESOURCE_NAME or the executable's name, and the class, the
// application's name, the executable's; each ended by a NUL. Empty without a name.
std::string windowClass(const std::vector<std::string> &arguments, const char *resourceNameVariable);

// The questions asked of the window manager before the first map: what it is, and the
// frame it will put around a window. Collected just before the map, so that the window
// manager answers while the program sets up.
class FrameQuestion
{
public:
    ~FrameQuestion();
    FrameQuestion(const FrameQuestion &) = delete;
    FrameQuestion &operator=(const FrameQuestion &) = delete;

    // About a stand-in window of the class and type the program's windows will have,
    // which is never mapped: asked as soon as Qt is connected, before any form exists.
    // It stays until the question goes, which the form lets happen once its own window is
    // mapped: openbox, when a window it is still framing for the question goes, at times
    // leaves the next window mapped unmanaged.
    static std::unique_ptr<FrameQuestion> askAhead(xcb_connection_t *c, const std::string &windowClass);
    // About the form's own window, not mapped yet.
    static std::unique_ptr<FrameQuestion> ask(xcb_connection_t *c, WId window);

    const Atoms &atoms() const;
    // What the window manager is, and the frame it told by `deadline`, if waiting is
    // worth it; asked once.
    Placement::FramePlan collect(std::chrono::steady_clock::time_point deadline);

private:
    struct Pending;
    explicit FrameQuestion(std::unique_ptr<Pending> pending);
    std::unique_ptr<Pending> m_pending;
};

// What a notice that Qt hands to nativeEvent() may tell about the window.
enum class Notice {
    None,
    Map,        // mapped
    Change,     // moved, resized, reparented, exposed, its frame extents or state told
    SizeHints,  // its WM_NORMAL_HINTS were written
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

// One top-level window on the program's connection.
class Window
{
public:
    Window(xcb_connection_t *c, const Atoms &atoms, WId window);

    // Frame, client area and state together, in one round trip where the window manager
    // tells its frame. The frame is _NET_FRAME_EXTENTS where the source is those and the
    // window has them, else the client's ancestor that is a child of the root, its X
    // border included: without a frame, the window's own border is its frame.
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

private:
    xcb_connection_t *m_connection;
    Atoms m_atoms;
    uint32_t m_window;
};

} // namespace Platform::X11
