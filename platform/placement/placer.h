// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QRect>

#include <chrono>
#include <memory>
#include <optional>

#include "placement.h"
#include "x11frame.h"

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
    // An event from the window system, as Qt hands it to nativeEvent().
    void notice(const void *xcbEvent);

    Placement::Step step() const { return m_loop.step(); }
    // The window system's pixels to one of Qt's units, on the window's screen.
    qreal scale() const;

private:
    void ask(const QRect &client);
    void look(bool settled);
    // Looks, and keeps what the user sees.
    Placement::Seen keep(bool settled);
    void keptSettled();
    // Runs `what` after `wait` unless `timer` is started or stopped again meanwhile.
    void start(unsigned &timer, std::chrono::milliseconds wait, void (Placer::*what)());
    static void stop(unsigned &timer) { ++timer; }
    void placingTimedOut();
    void settled();
    QList<Placement::Screen> screens() const;
    QRect fromQt() const;
    QMargins qtFrame() const;
    void setQtGeometry(const QRect &client);

    QWidget *m_window;
    Placement::Loop m_loop;
    Placement::Outline m_outline;
    // The bounds while the window was never shown.
    QRect m_bounds;
    std::unique_ptr<X11::FrameQuestion> m_question;
    std::optional<X11::Window> m_x11;
    // From just before the first map until the size steps Qt tells on the way to it are
    // taken off again.
    std::optional<X11::ServerGrab> m_grab;
    Placement::FrameSource m_frameSource = Placement::FrameSource::None;
    // A look has found the window shown.
    bool m_shown = false;
    // How long the form goes on placing the window, and the wait for it to settle: each
    // the count of its starts and stops.
    unsigned m_placingTimer = 0;
    unsigned m_settleTimer = 0;
    // The wait before what the user sees is looked at again.
    unsigned m_keepTimer = 0;
};

} // namespace Platform
