// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "placement.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace Platform::Placement {

namespace {

// Stored bounds may hold any 32-bit values; their ends and distances do not fit in int.
struct Span
{
    qint64 start;
    qint64 length;
};

Span horizontal(const QRect &rect)
{
    return {rect.left(), qint64(rect.right()) - rect.left() + 1};
}

Span vertical(const QRect &rect)
{
    return {rect.top(), qint64(rect.bottom()) - rect.top() + 1};
}

// The start nearest to the window's at which `needed` units of its length lie in the area.
qint64 nearestStart(Span window, qint64 needed, Span area)
{
    return std::clamp(window.start, area.start + needed - window.length, area.start + area.length - needed);
}

int scaled(int value, qreal factor)
{
    return qRound(value * factor);
}

} // namespace

QRect clampedToWindowSystem(const QRect &bounds)
{
    return QRect(std::clamp(bounds.x(), CoordinateMin, CoordinateMax),
                 std::clamp(bounds.y(), CoordinateMin, CoordinateMax), std::clamp(bounds.width(), SizeMin, SizeMax),
                 std::clamp(bounds.height(), SizeMin, SizeMax));
}

QRect withinReach(const QRect &outer, const QList<QRect> &availableAreas, const QList<QRect> &screens,
                  int titleBarHeight)
{
    QRect all;
    for (const QRect &area : availableAreas + screens) {
        if (!area.isEmpty())
            all |= area;
    }
    if (all.isEmpty())
        return outer;

    Span x = horizontal(outer);
    x.length = std::clamp<qint64>(x.length, 1, horizontal(all).length);
    Span y = vertical(outer);
    y.length = std::clamp<qint64>(y.length, 1, vertical(all).length);
    const qint64 title = titleBarHeight > 0 ? titleBarHeight : AssumedTitleBarHeight;

    QPoint nearest = outer.topLeft();
    double shortest = std::numeric_limits<double>::infinity();
    for (const QRect &area : availableAreas) {
        if (area.isEmpty())
            continue;
        const Span across = horizontal(area);
        const Span down = vertical(area);
        const qint64 width = std::min({x.length, qint64(MinimumVisibleTitleWidth), across.length});
        const qint64 height = std::min(title, down.length);
        const qint64 left = nearestStart(x, width, across);
        const qint64 top = nearestStart({y.start, height}, height, down);
        const double dx = double(left - x.start);
        const double dy = double(top - y.start);
        if (dx * dx + dy * dy < shortest) {
            shortest = dx * dx + dy * dy;
            nearest = QPoint(int(left), int(top));
        }
    }
    return QRect(nearest, QSize(int(x.length), int(y.length)));
}

QMargins marginsBetween(const QRect &inner, const QRect &outer)
{
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

QRect toQt(const QRect &pixels, const Screen &screen)
{
    const QPoint origin = screen.geometry.topLeft();
    const qreal units = 1.0 / screen.ratio;
    return QRect(origin.x() + scaled(pixels.x() - origin.x(), units),
                 origin.y() + scaled(pixels.y() - origin.y(), units), scaled(pixels.width(), units),
                 scaled(pixels.height(), units));
}

QRect toPixels(const QRect &units, const Screen &screen)
{
    const QPoint origin = screen.geometry.topLeft();
    return QRect(origin.x() + scaled(units.x() - origin.x(), screen.ratio),
                 origin.y() + scaled(units.y() - origin.y(), screen.ratio), scaled(units.width(), screen.ratio),
                 scaled(units.height(), screen.ratio));
}

std::optional<Screen> screenOf(const QRect &pixels, const QList<Screen> &screens)
{
    const QPoint centre = pixels.center();
    std::optional<Screen> nearest;
    qint64 shortest = std::numeric_limits<qint64>::max();
    for (const Screen &screen : screens) {
        const QRect area(screen.geometry.topLeft(), toPixels(screen.geometry, screen).size());
        if (area.contains(centre))
            return screen;
        const qint64 dx = std::max({qint64(area.left()) - centre.x(), qint64(centre.x()) - area.right(), qint64(0)});
        const qint64 dy = std::max({qint64(area.top()) - centre.y(), qint64(centre.y()) - area.bottom(), qint64(0)});
        if (dx * dx + dy * dy < shortest) {
            shortest = dx * dx + dy * dy;
            nearest = screen;
        }
    }
    return nearest;
}

bool waitsForFrameAnswer(const WindowManager &wm)
{
    return wm.ewmh && wm.listsFrameRequest;
}

FramePlan planFirstMap(const WindowManager &wm, std::optional<QMargins> answer)
{
    if (!wm.redirectsRoot && !wm.ewmh)
        return {.frame = QMargins()};
    const FrameSource source = wm.ewmh && wm.listsFrameExtents ? FrameSource::Extents : FrameSource::Ancestor;
    if (source == FrameSource::Extents)
        return {.frame = answer, .source = source};
    return {.source = source};
}

namespace {

// A frame window smaller than the client it holds is one the window manager has not
// laid out yet.
bool laidOut(const QMargins &frame)
{
    return frame.left() >= 0 && frame.top() >= 0 && frame.right() >= 0 && frame.bottom() >= 0;
}

} // namespace

bool Loop::placing() const
{
    return m_step == Step::Mapping || m_step == Step::Correcting || m_step == Step::StateAskedOff;
}

void Loop::keep(const QRect &bounds)
{
    m_bounds = bounds;
}

QRect Loop::start(const QRect &bounds, const std::optional<QMargins> &frame)
{
    m_step = Step::Mapping;
    m_bounds = bounds;
    m_frame = frame.value_or(QMargins());
    m_request = clampedToWindowSystem(bounds.marginsRemoved(m_frame));
    return m_request;
}

std::optional<QRect> Loop::seen(const Seen &now)
{
    m_waitsToSettle = false;
    m_statesToTakeOff = {};
    if (!underWay() || !now.frame || !now.client || !laidOut(*now.frame))
        return std::nullopt;
    const QRect outer = now.client->marginsAdded(*now.frame);
    const bool firstShown = now.viewable && !std::exchange(m_shown, true);
    if (frameUnsettled(now, firstShown))
        return waitToSettle();
    switch (stateCall(now, outer)) {
    case StateCall::TakeOff:
        return takeOff(now.states, *now.frame, now.settled);
    case StateCall::Wait:
        return waitToSettle();
    case StateCall::None:
        break;
    }
    if (m_step == Step::InPlace && now.settled)
        m_step = Step::HeldInPlace;
    // Out of the state, the window manager may take a while to give the window the frame
    // and place of the normal state.
    if (m_step == Step::StateAskedOff && !now.settled && outer != m_bounds)
        return waitToSettle();
    return towardsBounds(now, outer);
}

std::optional<QRect> Loop::towardsBounds(const Seen &now, const QRect &outer)
{
    const QRect client = *now.client;
    const QMargins frame = *now.frame;
    const bool stateTakenOff = m_step == Step::StateAskedOff;
    if (placing() && !now.states)
        m_normalFrame = frame;
    if (stateTakenOff)
        m_step = Step::Correcting;
    // Until the window is shown the window manager may still be placing it; a frame it
    // tells meanwhile is allowed for at once, before a compositor shows the window.
    if (m_step == Step::Mapping && !now.viewable)
        return frame == m_frame || outer == m_bounds ? std::nullopt : allowFor(frame, outer);
    if (inPlace()) {
        if (outer == m_bounds || !framedLate(now, outer))
            return stayInPlace(now, outer);
    } else if (outer == m_bounds) {
        return reachedBounds(client, frame);
    } else if ((m_earlierRequests.contains(client) || partAnswered(client)) && !stateTakenOff) {
        return std::nullopt;
    }
    return correction(now, outer, stateTakenOff);
}

bool Loop::frameUnsettled(const Seen &now, bool firstShown) const
{
    // Worked out from the window manager's windows, a frame may be caught half way
    // through a change made in steps: it counts once nothing has moved for a while, or
    // when the window is first found shown, as a window manager lays out a frame before
    // it maps it.
    return now.frameFromWindows && !now.settled && !firstShown && *now.frame != (inPlace() ? m_inPlaceFrame : m_frame);
}

Loop::StateCall Loop::stateCall(const Seen &now, const QRect &outer) const
{
    if (!now.states || (m_stateRequestsLeft == 0 && m_step != Step::StateAskedOff))
        return StateCall::None;
    // While placing, every state on the window is the window manager's own doing. So is
    // one told once the window is in place, before it has held still there, that leaves
    // it at its bounds (mutter, under load, tells it has maximised a window as large as
    // the screen a moment after it shows it) or comes with the first frame told (kwin).
    // The frame that goes with it is not the one of the normal state.
    if (placing())
        return StateCall::TakeOff;
    if (m_step != Step::InPlace)
        return StateCall::None;
    if (m_inPlaceFrame.isNull() && *now.frame != m_inPlaceFrame)
        return StateCall::TakeOff;
    if (outer != m_bounds)
        return StateCall::None;
    // A user's state moves the window soon after it is told (openbox tells it first).
    return now.settled ? StateCall::TakeOff : StateCall::Wait;
}

bool Loop::framedLate(const Seen &now, const QRect &outer) const
{
    // A frame told at last around the client where it was, or moved along to keep the
    // frame's corner where the window was: the window manager still frames it. A told
    // frame that changes is a state on its way (fluxbox thins the frame of a window it
    // shades before it says so).
    const QPoint inPlaceCorner = m_inPlaceClient.marginsAdded(m_inPlaceFrame).topLeft();
    return !now.states && *now.frame != m_inPlaceFrame && (m_inPlaceFrame.isNull() || now.frameFromWindows)
        && (*now.client == m_inPlaceClient || outer.topLeft() == inPlaceCorner);
}

std::optional<QRect> Loop::stayInPlace(const Seen &now, const QRect &outer)
{
    if (outer == m_bounds) {
        m_waitsToSettle = m_step == Step::InPlace;
        return std::nullopt;
    }
    // Anything else is a move, and it stays; a window manager may move the client on its
    // way to telling the frame.
    if (!now.settled)
        return waitToSettle();
    m_step = Step::Released;
    return std::nullopt;
}

std::optional<QRect> Loop::reachedBounds(const QRect &client, const QMargins &frame)
{
    m_step = Step::InPlace;
    m_inPlaceClient = client;
    m_inPlaceFrame = frame;
    m_waitsToSettle = true;
    return std::nullopt;
}

std::optional<QRect> Loop::correction(const Seen &now, const QRect &outer, bool stateTakenOff)
{
    if (*now.frame != m_frame)
        return allowFor(*now.frame, outer);
    // Out of the state, the window is where the window manager keeps it for the normal
    // state, whichever request it took meanwhile.
    if (stateTakenOff)
        return askAgain();
    // Nothing new since the request: its answer is still to come, or never comes.
    if (outer == m_outerAsked)
        return std::nullopt;
    if (!now.settled)
        return waitToSettle();
    // Whatever the window manager added to the last request, it adds to the next.
    const QMargins added = marginsBetween(m_bounds, outer);
    m_added += added;
    return ask(m_request.marginsRemoved(added), outer);
}

std::optional<QRect> Loop::waitToSettle()
{
    m_waitsToSettle = true;
    return std::nullopt;
}

bool Loop::partAnswered(const QRect &client) const
{
    // Moved as asked and still at an earlier size, or the other way round: the rest of the
    // answer is on its way (fluxbox moves a window taller than the screen, then sizes it).
    return std::any_of(m_earlierRequests.begin(), m_earlierRequests.end(), [&](const QRect &earlier) {
        return (client.topLeft() == m_request.topLeft() && client.size() == earlier.size()
                && earlier.size() != m_request.size())
            || (client.size() == m_request.size() && client.topLeft() == earlier.topLeft()
                && earlier.topLeft() != m_request.topLeft());
    });
}

std::optional<QRect> Loop::allowFor(const QMargins &frame, const QRect &outer)
{
    m_frame = frame;
    return ask(m_bounds.marginsRemoved(frame).marginsRemoved(m_added), outer);
}

std::optional<QRect> Loop::ask(const QRect &request, const QRect &outer)
{
    const QRect clamped = clampedToWindowSystem(request);
    if (m_correctionsLeft == 0 || clamped == m_request) {
        // Out of tries, or nothing left to ask for: the bounds cannot be reached.
        m_step = Step::Released;
        return std::nullopt;
    }
    --m_correctionsLeft;
    m_earlierRequests.append(m_request);
    m_request = clamped;
    // Asked for before, it gets the answer it got then, which may be what is there now.
    m_outerAsked = m_earlierRequests.contains(clamped) ? std::nullopt : std::optional(outer);
    m_step = Step::Correcting;
    return m_request;
}

std::optional<QRect> Loop::askAgain(Step step)
{
    m_outerAsked.reset();
    m_step = step;
    return m_request;
}

std::optional<QRect> Loop::takeOff(States states, const QMargins &frame, bool settled)
{
    // The answer to the last request to take the state off may still be on its way.
    if (m_step == Step::StateAskedOff && !settled)
        return waitToSettle();
    // Asked enough: a window manager that keeps the state is left with it once the time
    // for placing is over, and one slow to answer still has that time.
    if (m_stateRequestsLeft == 0)
        return std::nullopt;
    --m_stateRequestsLeft;
    m_statesToTakeOff = states;
    // Inside the frame of the normal state, where it was told before the state came, else
    // the one of the state rather than none: a request to fill the screen would be taken
    // for a wish to fill it.
    const QMargins normal = m_normalFrame.value_or(m_frame.isNull() ? frame : m_frame);
    if (normal != m_frame) {
        m_frame = normal;
        const QRect request = clampedToWindowSystem(m_bounds.marginsRemoved(m_frame).marginsRemoved(m_added));
        m_earlierRequests.append(m_request);
        m_request = request;
    }
    return askAgain(Step::StateAskedOff);
}

void Loop::release()
{
    if (m_step != Step::Unplaced)
        m_step = Step::Released;
}

void Outline::seen(const Seen &now)
{
    if (now.noWindowManager || !now.client || !now.frame || !laidOut(*now.frame))
        return;
    if (m_reparented && !now.reparented)
        return;
    m_reparented = now.reparented;
    m_client = now.client;
    // A window manager may change the frame before it says the window is shaded: a frame
    // told anew counts once two looks after it held still find it so.
    const QMargins frame = *now.frame;
    if (now.states.testFlag(State::Shaded) || frame == m_frame) {
        m_newFrame.reset();
    } else if (!m_frame || (now.settled && m_newFrame == frame)) {
        m_frame = frame;
        m_newFrame.reset();
    } else if (now.settled) {
        m_newFrame = frame;
    }
}

std::optional<QRect> Outline::outer(const Seen &now) const
{
    const bool letGo = now.noWindowManager || (m_reparented && !now.reparented);
    if (letGo && m_client && m_frame)
        return m_client->marginsAdded(*m_frame);
    if (!now.client)
        return std::nullopt;
    const bool shaded = now.states.testFlag(State::Shaded);
    return now.client->marginsAdded(shaded && m_frame ? *m_frame : now.frame.value_or(QMargins()));
}

} // namespace Platform::Placement
