// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QMargins>
#include <QRect>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform::X11 {

// What the window system tells about a top-level window's frame, in its own pixels.
// Everything here answers "nothing known" off X11 (offscreen, Wayland-native), so
// callers fall back to Qt.

bool available();

// What the window manager said of itself before the first map.
struct WindowManager
{
    // Its _NET_SUPPORTING_WM_CHECK names a window that names itself.
    bool ewmh = false;
    // _NET_SUPPORTED lists these.
    bool listsFrameRequest = false;
    bool listsFrameExtents = false;
    // Someone holds the root's SubstructureRedirect: a window manager, with or without EWMH.
    bool redirectsRoot = false;
};

// Where a window's frame is read once the window manager has it.
enum class FrameSource {
    None,       // no window manager: the window is its own outer rectangle
    Extents,    // _NET_FRAME_EXTENTS
    Ancestor,   // the client's ancestor that is a child of the root (ICCCM)
};

// How the first map is placed, decided from what the window manager said.
struct FramePlan
{
    // Allowed for at the first map; unknown until the window manager tells it after the
    // map, and the window is then corrected.
    std::optional<QMargins> frame;
    FrameSource source = FrameSource::None;
};

// Whether the answer to _NET_REQUEST_FRAME_EXTENTS is worth waiting for.
bool waitsForFrameAnswer(const WindowManager &wm);
FramePlan planFirstMap(const WindowManager &wm, std::optional<QMargins> answer);

// What the form does at a notice after the first map, from what it placed and what the
// window system shows now.
enum class AfterMap {
    Wait,       // the window manager has not framed or placed the window yet
    InPlace,    // the outer frame is at the bounds, and the window is shown
    Stop,       // moved once in place: the user's or the window manager's move stays
    Place,      // place the client again inside the frame shown
};

struct Placed
{
    QRect bounds;
    QMargins frame;
    QRect client;
    bool inPlace = false;
    // The window system's pixels per Qt pixel.
    qreal scale = 1.0;
};

struct Shown
{
    std::optional<QMargins> frame;
    std::optional<QRect> client;
    bool viewable = false;
};

AfterMap afterMap(const Placed &placed, const Shown &shown);

// WM_CLASS as Qt's X11 platform fills it for the program's windows (ICCCM 4.1.2.5):
// the instance from -name, RESOURCE_NAME or the executable's name, and the class, the
// application's name, the executable's; each ended by a NUL. Empty without a name.
std::string windowClass(const std::vector<std::string> &arguments, const char *resourceNameVariable);

// The questions asked of the window manager before the first map, collected just before
// it, so that the window manager works while the program sets up.
class FrameQuestion
{
public:
    // Asks the root about the window manager and asks the window manager for the frame
    // it will put around `window`, which is not mapped yet.
    explicit FrameQuestion(WId window);
    ~FrameQuestion();
    FrameQuestion(const FrameQuestion &) = delete;
    FrameQuestion &operator=(const FrameQuestion &) = delete;

    // Asks the window manager, as soon as Qt is connected, what it is and the frame it
    // puts around a stand-in window of the class and type the program's windows will
    // have, so that it answers while the program makes its first form. The stand-in is
    // never mapped.
    static void askAhead(const std::string &windowClass);
    // Sends for the names the questions use, so that their round trip overlaps the rest
    // of Qt's start-up; from a routine Qt calls once it is connected (qAddPreRoutine).
    static void askAtomsAhead();
    // What was asked ahead, for the first form to take; nothing where nothing was asked.
    static std::unique_ptr<FrameQuestion> takeAskedAhead();

    // The answers: what the window manager is, and the frame it told by `deadline`,
    // if waiting is worth it. A stand-in stays until the question is destroyed, which
    // the form does once its own window is mapped: openbox, when a window it is still
    // framing for the question goes, at times leaves the next window mapped unmanaged.
    FramePlan collect(std::chrono::steady_clock::time_point deadline);

private:
    FrameQuestion() = default;

    struct Pending;
    std::unique_ptr<Pending> m_pending;
};

// The frame around the window now, if the window manager has told or made it.
std::optional<QMargins> frame(WId window, FrameSource source);

// The client area in root coordinates, as the X server has it now.
std::optional<QRect> clientRect(WId window);

// Whether the window and all its ancestors are mapped: the window manager has framed
// and shown it.
bool isViewable(WId window);

// Asks for the client area at `client`, root coordinates; under a window manager the
// window's static gravity keeps the client there and puts the frame around it.
void placeClient(WId window, const QRect &client);

// Qt asks a window manager, at a scale other than 1, to size the window in steps of the
// scale rounded, which leaves every other size out; this asks for any size again, and
// for the client area at `client`.
void allowEverySize(WId window, const QRect &client);

// Whether an event that Qt hands to nativeEvent() is the window's map.
bool isMapNotice(const void *xcbEvent, WId window);

// Whether an event that Qt hands to nativeEvent() may tell the window's frame: its
// extents changed, it was reparented, mapped, configured or exposed.
bool isFrameNotice(const void *xcbEvent, WId window);

} // namespace Platform::X11
