// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QMargins>
#include <QRect>
#include <QTimer>

#include <memory>
#include <optional>

#include "placement.h"
#include "x11frame.h"
#include "x11window.h"

class QWidget;

namespace Platform {

// Puts a top-level window at its outer bounds, in the window system's pixels, and then
// lets it go: the one owner of the window's place, of the question asked about its
// frame and of the stand-in asked about in its place.
class Placer
{
public:
    explicit Placer(QWidget *window);
    ~Placer();
    Placer(const Placer &) = delete;
    Placer &operator=(const Placer &) = delete;

    void takeFrameQuestion(std::unique_ptr<X11::FrameQuestion> question);

    // The outer bounds: those set while the window was never shown, else where the
    // window system has the window now.
    QRect outerBounds() const;
    void setOuterBounds(const QRect &bounds);

    // Just before the first map: the frame answer, the bounds within reach, the request.
    void placeBeforeFirstMap();
    // Qt has just told the window manager its size steps on the way to the map.
    void afterMapRequest();
    // An event from the window system, as Qt hands it to nativeEvent(); true where Qt is
    // better without it.
    bool notice(const void *xcbEvent);

    Placement::Step step() const { return m_loop.step(); }
    // The window system's pixels to one of Qt's units, on the window's screen.
    qreal scale() const;

private:
    // The frame the window manager told before the first map, or Qt's off X11.
    std::optional<QMargins> frameBeforeFirstMap();
    // The bounds kept, within reach of the user on the screens there are.
    QRect reachableBounds(const std::optional<QMargins> &frame) const;
    // The frame around the window now, as the window system tells it.
    QMargins frameNow() const;
    // Asks for the client area while placing the window.
    void ask(const QRect &client);
    // The client area to the pixel, the window manager allowed any size first.
    void placeExactly(const QRect &client);
    void look(bool settled);
    // Looks, and keeps what the user sees.
    Placement::Seen keep(bool settled);
    void keptSettled();
    QList<Placement::Screen> screens() const;
    QRect fromQt() const;
    QMargins qtFrame() const;
    void setQtGeometry(const QRect &client);

    QWidget *m_window;
    Placement::Loop m_loop;
    Placement::Outline m_outline;
    std::unique_ptr<X11::FrameQuestion> m_question;
    std::optional<X11::Window> m_x11;
    // From just before the first map until the size steps Qt tells on the way to it are
    // taken off again, and then while Qt reads each notice before the window is shown.
    std::optional<X11::ServerGrab> m_grab;
    QTimer m_releaseTimer;
    Placement::FrameSource m_frameSource = Placement::FrameSource::None;
    // How long the form goes on placing the window, and the wait for it to settle.
    QTimer m_placingTimer;
    QTimer m_settleTimer;
    // The wait before what the user sees is looked at again.
    QTimer m_keepTimer;
};

} // namespace Platform
