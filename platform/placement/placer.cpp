// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "placer.h"

#include <QGuiApplication>
#include <QScreen>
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
    return {.geometry = screen->geometry(), .ratio = screen->devicePixelRatio()};
}

// Qt's screen that `screen` was made from.
QScreen *qtScreen(const Placement::Screen &screen)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    const auto found = std::find_if(screens.begin(), screens.end(),
                                    [&](const QScreen *candidate) { return candidate->geometry() == screen.geometry; });
    return found == screens.end() ? nullptr : *found;
}

// The wait for the window to hold still: the longer one once it is in place or asked out
// of a state.
std::chrono::milliseconds settleWaitIn(Step step)
{
    const bool longer = step == Step::InPlace || step == Step::HeldInPlace || step == Step::StateAskedOff;
    return longer ? SettleLongWait : SettleWait;
}

// A wait that runs `handler` once, unless it is started again or stopped meanwhile.
template <typename Handler>
void setUpWait(QTimer &timer, QObject *context, Handler handler)
{
    timer.setSingleShot(true);
    // Waits this short are kept to the millisecond, as QTimer::singleShot keeps them.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, context, handler);
}

} // namespace

Placer::Placer(QWidget *window)
    : m_window(window)
{
    setUpWait(m_placingTimer, m_window, [this] { m_loop.release(); });
    setUpWait(m_settleTimer, m_window, [this] { look(true); });
    setUpWait(m_keepTimer, m_window, [this] { keptSettled(); });
    setUpWait(m_releaseTimer, m_window, [this] { m_grab.reset(); });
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
        return m_loop.bounds();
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
        m_loop.keep(bounds);
        return;
    }
    // Once shown, the window is its user's: the program moves it as a user would, and
    // the loop has no more to say.
    m_loop.release();
    const QRect client = Placement::clampedToWindowSystem(bounds.marginsRemoved(frameNow()));
    if (m_x11)
        placeExactly(client);
    else
        setQtGeometry(client);
}

QMargins Placer::frameNow() const
{
    return m_x11 ? m_x11->look(m_frameSource).frame.value_or(QMargins()) : qtFrame();
}

void Placer::placeBeforeFirstMap()
{
    const std::optional<QMargins> frame = frameBeforeFirstMap();
    const QRect client = m_loop.start(reachableBounds(frame), frame);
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

std::optional<QMargins> Placer::frameBeforeFirstMap()
{
    xcb_connection_t *c = X11::connection();
    if (!c)
        return qtFrame();
    const WId window = m_window->winId();
    if (!m_question)
        m_question = X11::FrameQuestion::ask(c, window);
    const Placement::FramePlan plan = m_question->collect(std::chrono::steady_clock::now() + FrameAnswerWait);
    m_frameSource = plan.source;
    m_x11.emplace(c, m_question->atoms(), window);
    return plan.frame;
}

QRect Placer::reachableBounds(const std::optional<QMargins> &frame) const
{
    QList<QRect> availableAreas;
    QList<QRect> screenAreas;
    for (const QScreen *screen : QGuiApplication::screens()) {
        availableAreas.append(Placement::toPixels(screen->availableGeometry(), screenOf(screen)));
        screenAreas.append(Placement::toPixels(screen->geometry(), screenOf(screen)));
    }
    return Placement::withinReach(m_loop.bounds(), availableAreas, screenAreas, frame.value_or(QMargins()).top());
}

void Placer::setQtGeometry(const QRect &client)
{
    const auto screen = Placement::screenOf(client, screens());
    if (!screen) {
        m_window->setGeometry(client);
        return;
    }
    // Qt hears of a move to another screen only back in its event loop, and tells the
    // window manager its size steps again for that screen's scale then, when the window
    // may be mapped: the window is on its screen, at that scale, before it moves there.
    QWindow *window = m_window->windowHandle();
    if (QScreen *target = qtScreen(*screen); window && target)
        window->setScreen(target);
    m_window->setGeometry(Placement::toQt(client, *screen));
}

QMargins Placer::qtFrame() const
{
    const QWindow *window = m_window->windowHandle();
    return window ? window->frameMargins() * scale() : QMargins();
}

void Placer::afterMapRequest()
{
    if (m_x11 && sizeStepsPossible() && m_loop.placing())
        m_x11->allowEverySize(m_loop.request());
    m_grab.reset();
}

bool Placer::notice(const void *xcbEvent)
{
    if (!m_x11)
        return false;
    const X11::Notice notice = m_x11->notice(xcbEvent);
    if (notice == X11::Notice::None)
        return false;
    // A window manager carries out the requests before the map only once the server is let
    // go, as it takes the window into its frame: Qt, reading their answers then, would put
    // the window on the screen where the frame starts out and tell that screen's size
    // steps. Answers that no longer hold go; the window manager tells where the window is.
    // The server is held until Qt has read the rest, which must still hold when it does.
    if (m_loop.underWay() && !m_loop.shown() && sizeStepsPossible()) {
        // A grab already held stays: let go and taken again, it would leave the window
        // manager a moment between the two.
        if (!m_grab)
            m_grab.emplace(X11::connection());
        m_releaseTimer.start(0);
        if (m_x11->outdated(xcbEvent))
            return true;
    }
    // Whenever Qt tells its size steps again, on a move to another screen say, they go
    // again: a size the user or another client asks for stays.
    if (notice == X11::Notice::SizeHints) {
        if (sizeStepsPossible())
            m_x11->allowEverySize();
        return false;
    }
    // Mapped, the window is the window manager's: the question, and its stand-in, go.
    if (notice == X11::Notice::Map)
        m_question.reset();
    // What the user sees is looked at again once the window holds still.
    m_keepTimer.start(SettleLongWait);
    if (!m_loop.underWay()) {
        keep(false);
        return false;
    }
    m_settleTimer.stop();
    // At once, before Qt goes on to the events after it: a compositor shows the window
    // once Qt has painted it after its map, and the request must reach the window
    // manager before that.
    look(false);
    return false;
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
        m_keepTimer.start(PlacingWait);
}

void Placer::look(bool settled)
{
    const Placement::Seen seen = keep(settled);
    const bool shownBefore = m_loop.shown();
    const auto request = m_loop.seen(seen);
    if (!shownBefore && m_loop.shown())
        m_placingTimer.start(PlacingWait);
    // The state goes first, so that the request is for the normal window.
    if (const Placement::States states = m_loop.statesToTakeOff())
        m_x11->takeOff(states);
    if (request)
        ask(*request);
    if (m_loop.waitsToSettle())
        m_settleTimer.start(settleWaitIn(m_loop.step()));
}

void Placer::ask(const QRect &client)
{
    m_placingTimer.start(PlacingWait);
    placeExactly(client);
}

void Placer::placeExactly(const QRect &client)
{
    // Where the window manager read Qt's size steps late, ours again first.
    if (sizeStepsPossible())
        m_x11->allowEverySize(client);
    m_x11->place(client);
}

} // namespace Platform
