#pragma once

#include <QMargins>
#include <QRect>
#include <QWidget>

#include <chrono>
#include <optional>

namespace Platform::X11 {

// What the window system tells about a top-level window's frame. Everything here
// answers "nothing known" off X11 (offscreen, Wayland-native), so callers fall back to Qt.

bool available();

// True when an EWMH window manager runs and says it answers _NET_REQUEST_FRAME_EXTENTS.
bool wmAnswersFrameRequest();
bool wmRunning();

// Asks the window manager for the frame it will put around the (unmapped) window and
// waits for the answer at most `timeout`.
std::optional<QMargins> requestFrameExtents(WId window, std::chrono::milliseconds timeout);

// The window manager's _NET_FRAME_EXTENTS of the window, if set.
std::optional<QMargins> frameExtents(WId window);

// The client area in root coordinates, as the X server has it now.
std::optional<QRect> clientRect(WId window);

// Whether an event that Qt hands to nativeEvent() says the frame extents changed.
bool isFrameExtentsChange(const void *xcbEvent, WId window);

} // namespace Platform::X11
