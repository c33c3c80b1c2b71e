// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QtGui/qwindowdefs.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "atoms.h"
#include "placement.h"

// What the window manager is and the frame it will give a window, asked of the X server
// before the first map. Off X11 (offscreen, Wayland-native) there is no connection, and
// the form falls back to Qt.
namespace Platform::X11 {

// The program's connection, if it runs on X11.
xcb_connection_t *connection();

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

} // namespace Platform::X11
