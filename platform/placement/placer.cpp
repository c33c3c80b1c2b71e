// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "placer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>

namespace Platform {

using Placement::Step;

namespace {

// How long the first map waits for the window manager's answer about the frame, beyond
// the form's own set-up, which the question overlaps. One that lists the request but
// never answers must not stall start-up; one that answers later is corrected after the map.
constexpr std::chrono::milliseconds FrameAnswerWait(4);
// How long the form goes on placing the window once it is shown, and after each request:
// then whatever the window manager did is its choice, and the window is its user's. A
// person cannot take hold of a new window sooner.
constexpr std::chrono::milliseconds PlacingWait(500);
// How long the window stays as it is before a difference counts as the window manager's
// last word rather than a step on its way.
constexpr std::chrono::milliseconds SettleWait(10);
// The same before a change found once in place counts as a move that stays, or a state
// asked off as one the window manager keeps: nothing moves meanwhile, and a window manager
// may take its time to tell the frame that goes with it.
constexpr std::chrono::milliseconds SettleLongWait(100);

// Qt tells the window manager size steps of its own on a screen of another scale than 1,
// and may tell them before it has moved the window's scale to its screen's.
bool sizeStepsPossible()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [](const QScreen *screen) { return screen->devicePixelRatio() != 1.0; });
}

Placement::Screen screenOf(const QScreen *screen)
{
    return { .geometry = screen->geometry(), .ratio = screen->devicePixelRatio() };
}

} // namespace

Placer::Placer(QWidget *window)
    : m_window(window)
{
}

Placer::~Placer() = default;

void Placer::takeFrameQuestion(std::unique_ptr<X11::FrameQuestion> question)
{
    m_question = std::move(question);
}

QList<Placement::Screen> Placer::screens() const
{
    QList<Placement::Screen> all;
    for (const QScreen *screen : QGuiApplication::screens())
        all.append(screenOf(screen));
    return all;
}

qreal Placer::scale() const
{
    if (const QWindow *window = m_window->windowHandle())
        return window->devicePixelRatio();
    return m_window->screen() ? m_window->screen()->devicePixelRatio() : 1.0;
}

// Qt's idea of the outer rectangle, in the window system's pixels.
QRect Placer::fromQt() const
{
    const QScreen *screen = m_window->screen();
    if (!screen)
        return m_window->frameGeometry();
    return Placement::toPixels(m_window->frameGeometry(), screenOf(screen));
}

QRect Placer::outerBounds() const
{
    if (m_loop.step() == Step::Unplaced)
        return m_bounds;
    if (!m_x11)
        return fromQt();
    Placement::Seen seen = m_x11->look(m_frameSource);
    // A minimised window may still be on its way to its icon, frame and all; the
    // restored rectangle is where the window manager last placed the client. Qt takes a
    // shaded window that kwin leaves iconic for a minimised one.
    if (m_window->isMinimized() && m_window->screen() && !seen.noWindowManager)
        seen.client = Placement::toPixels(m_window->geometry(), screenOf(m_window->screen()));
    return m_outline.outer(seen).value_or(fromQt());
}

void Placer::setOuterBounds(const QRect &bounds)
{
    if (m_loop.step() == Step::Unplaced) {
        m_bounds = bounds;
        return;
    }
    if (m_x11)
        ask(m_loop.restart(bounds, m_x11->look(m_frameSource).frame.value_or(QMargins())));
    else
        setQtGeometry(m_loop.start(bounds, qtFrame()));
}

void Placer::placeBeforeFirstMap()
{
    std::optional<QMargins> frame;
    if (xcb_connection_t *c = X11::connection()) {
        const WId window = m_window->winId();
        if (!m_question)
            m_question = X11::FrameQuestion::ask(c, window);
        const Placement::FramePlan plan = m_question->collect(std::chrono::steady_clock::now() + FrameAnswerWait);
        m_frameSource = plan.source;
        m_x11.emplace(c, m_question->atoms(), window);
        frame = plan.frame;
    } else {
        frame = qtFrame();
    }
    QList<QRect> availableAreas;
    QList<QRect> screenAreas;
    for (const QScreen *screen : QGuiApplication::screens()) {
        availableAreas.append(Placement::toPixels(screen->availableGeometry(), screenOf(screen)));
        screenAreas.append(Placement::toPixels(screen->geometry(), screenOf(screen)));
    }
    const QRect bounds =
        Placement::withinReach(m_bounds, availableAreas, screenAreas, frame.value_or(QMargins()).top());
    const QRect client = m_loop.start(bounds, frame);
    // Qt keeps the geometry in its own units, which cannot name every pixel at a
    // fractional or doubled scale: the window system gets the exact one. Qt is told
    // too, so that it shows the window there and says it was placed.
    setQtGeometry(client);
    if (!m_x11)
        return;
    m_x11->place(client);
    // Qt writes its size steps just before it maps the window, and a window manager that
    // reads them as it takes the window on sizes it to a step, a pixel off an odd size:
    // the server is held from here until ours have replaced them.
    if (sizeStepsPossible())
        m_grab.emplace(X11::connection());
}

void Placer::setQtGeometry(const QRect &client)
{
    const auto screen = Placement::screenOf(client, screens());
    m_window->setGeometry(screen ? Placement::toQt(client, *screen) : client);
}

QMargins Placer::qtFrame() const
{
    const QWindow *window = m_window->windowHandle();
    return window ? window->frameMargins() * scale() : QMargins();
}

void Placer::afterMapRequest()
{
    if (m_x11 && sizeStepsPossible() && (m_loop.step() == Step::Mapping || m_loop.step() == Step::Correcting))
        m_x11->allowEverySize(m_loop.request());
    m_grab.reset();
}

void Placer::notice(const void *xcbEvent)
{
    if (!m_x11)
        return;
    const X11::Notice notice = m_x11->notice(xcbEvent);
    if (notice == X11::Notice::None)
        return;
    // Whenever Qt tells its size steps again, on a move to another screen say, they go
    // again: a size the user or another client asks for stays.
    if (notice == X11::Notice::SizeHints) {
        if (sizeStepsPossible())
            m_x11->allowEverySize();
        return;
    }
    // Mapped, the window is the window manager's: the question, and its stand-in, go.
    if (notice == X11::Notice::Map)
        m_question.reset();
    // What the user sees is looked at again once the window holds still.
    start(m_keepTimer, SettleLongWait, &Placer::keptSettled);
    const Step step = m_loop.step();
    if (step != Step::Mapping && step != Step::Correcting && step != Step::InPlace) {
        keep(false);
        return;
    }
    stop(m_settleTimer);
    // At once, before Qt goes on to the events after it: a compositor shows the window
    // once Qt has painted it after its map, and the request must reach the window
    // manager before that.
    look(false);
}

void Placer::start(unsigned &timer, std::chrono::milliseconds wait, void (Placer::*what)())
{
    const unsigned started = ++timer;
    QTimer::singleShot(wait, m_window, [this, &timer, started, what] {
        if (timer == started)
            (this->*what)();
    });
}

void Placer::placingTimedOut()
{
    m_loop.timedOut();
}

void Placer::settled()
{
    look(true);
}

Placement::Seen Placer::keep(bool settled)
{
    Placement::Seen seen = m_x11->look(m_frameSource);
    seen.settled = settled;
    m_outline.seen(seen);
    return seen;
}

void Placer::keptSettled()
{
    keep(true);
    if (m_outline.waitsToSettle())
        start(m_keepTimer, PlacingWait, &Placer::keptSettled);
}

void Placer::look(bool settled)
{
    const Placement::Seen seen = keep(settled);
    if (seen.viewable && !std::exchange(m_shown, true))
        start(m_placingTimer, PlacingWait, &Placer::placingTimedOut);
    const auto request = m_loop.seen(seen);
    // The state goes first, so that the request is for the normal window.
    if (const Placement::States states = m_loop.statesToTakeOff())
        m_x11->takeOff(states);
    if (request)
        ask(*request);
    if (m_loop.waitsToSettle())
        start(m_settleTimer, m_loop.step() == Step::InPlace || m_loop.asksStateOff() ? SettleLongWait : SettleWait,
              &Placer::settled);
}

void Placer::ask(const QRect &client)
{
    start(m_placingTimer, PlacingWait, &Placer::placingTimedOut);
    // Where the window manager read Qt's size steps late, ours again first.
    if (sizeStepsPossible())
        m_x11->allowEverySize(client);
    m_x11->place(client);
}

} // namespace Platform
