// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QFlags>
#include <QList>
#include <QMargins>
#include <QRect>

#include <optional>

// The decisions about a form's place, made from what the window system says: pure, so
// that each has a table test. The requests that carry them out are in x11/.
namespace Platform::Placement {

// Enough of a title bar to take hold of with the pointer.
inline constexpr int MinimumVisibleTitleWidth = 100;
// Taken for the title bar while the window manager has not told its frame.
inline constexpr int AssumedTitleBarHeight = 24;

// The window system keeps positions and sizes in 16 bits and refuses an empty window.
inline constexpr int CoordinateMin = -32768;
inline constexpr int CoordinateMax = 32767;
inline constexpr int SizeMin = 1;
inline constexpr int SizeMax = 32767;
QRect clampedToWindowSystem(const QRect &bounds);

// Where a window with the outer bounds `outer` can be reached by its user, on `screens`
// with `availableAreas`, all in the window system's pixels. Bounds within reach come back
// as they are. Otherwise, much as Qt treats a restored geometry: a size larger than all
// the screens together shrinks to them (a window as large as the screen is one its user
// made so, whatever the panels leave), and a window whose title bar is on no area moves by
// the shortest way until it is. The title bar is on an area when a strip of it lies
// inside: its full height, and MinimumVisibleTitleWidth of its width (all of it when
// narrower). An empty size counts as one pixel. `titleBarHeight` is the frame's top
// extent, 0 while unknown. With no areas, `outer` stays as it is.
QRect withinReach(const QRect &outer, const QList<QRect> &availableAreas, const QList<QRect> &screens,
                  int titleBarHeight);

// The margins that grow `inner` to `outer`, edge by edge: negative where `outer` is the
// smaller on that side.
QMargins marginsBetween(const QRect &inner, const QRect &outer);

// A screen as Qt has it: its origin in the window system's pixels, its size and every
// position on it in Qt's units, `ratio` window-system pixels to one unit.
struct Screen
{
    QRect geometry;
    qreal ratio = 1.0;
};

// The screen a rectangle in the window system's pixels is on: the one that holds its
// centre, else the nearest; nothing without screens.
std::optional<Screen> screenOf(const QRect &pixels, const QList<Screen> &screens);
// The same rectangle in Qt's units, as Qt converts a window's geometry on `screen`.
QRect toQt(const QRect &pixels, const Screen &screen);
// And back; the area of a screen comes out at its full size in pixels.
QRect toPixels(const QRect &units, const Screen &screen);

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
    None, // no window manager: the window is its own outer rectangle
    Extents, // _NET_FRAME_EXTENTS
    Ancestor, // the client's ancestor that is a child of the root (ICCCM)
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

// The steps of a form's place, from its bounds to the moment it lets the window go.
enum class Step {
    Unplaced, // not shown yet: the bounds are only kept
    Mapping, // asked for its first map at the bounds; the window manager frames it
    Correcting, // found elsewhere and asked again with the error taken off
    StateAskedOff, // asked the window manager to take off a state it put on, the request with it
    InPlace, // the outer rectangle is at the bounds; a frame told late still counts
    HeldInPlace, // and has held still there: a state that comes now is its user's
    Released, // the window is its user's and the window manager's
};

// The states of _NET_WM_STATE that change the window's outer rectangle, none of which the
// forms ever ask for.
enum class State {
    MaximizedVert = 0x1,
    MaximizedHorz = 0x2,
    Shaded = 0x4,
    Fullscreen = 0x8,
};
Q_DECLARE_FLAGS(States, State)

// What the window system shows of the window when a notice of it comes.
struct Seen
{
    // Unknown while the window manager has not framed the window yet.
    std::optional<QMargins> frame;
    std::optional<QRect> client;
    // Those the window is in, as the window manager tells them.
    States states;
    // The client's parent is a window of the window manager's, not the root.
    bool reparented = false;
    // Nobody holds the root's SubstructureRedirect: no window manager, or it has gone.
    bool noWindowManager = false;
    // The frame is worked out from the window manager's own windows rather than told, and
    // may be caught between two of the steps in which the window manager changes them.
    bool frameFromWindows = false;
    // The window and all its ancestors are mapped.
    bool viewable = false;
    // No notice came for a while: the window manager has done what it was doing.
    bool settled = false;
};

// The loop that brings the outer rectangle to the bounds: ask, look, correct by the
// difference, and stop when in place, refused or out of tries. A frame other than the
// one the request allowed for is allowed for at once; any other difference is the window
// manager's own, taken off the next request once it has settled, for a window manager
// shows a new window in steps (a frame of 1 by 1, the client at 0,0, then where it was
// asked). A frame worked out from the window manager's windows counts only once settled
// too, but for the one found when the window is first shown. A state the window manager
// puts on the window while placing it (it maximises a window that fills the screen) is
// asked off again, with the request, and asked once more if it stays; a state that comes
// once the window has held still in place is its user's. All in the window system's
// pixels.
class Loop
{
public:
    // Requests after the first map; a window manager that keeps moving the window off
    // is left where it put it.
    static constexpr int Corrections = 6;
    // Times a state the window manager put on the window is asked off: once, and once
    // more where it stays; a window manager that keeps it is not fought, and the window
    // is left as it is once the time for placing is over.
    static constexpr int StateRequests = 2;

    Step step() const { return m_step; }
    // On its way to the bounds: mapped or asked again, the window not found there yet.
    bool placing() const;
    // Placing the window or watching it in place: a look may bring a request.
    bool underWay() const { return m_step != Step::Unplaced && m_step != Step::Released; }
    // The outer bounds the window is to be placed at: kept while unplaced, and those
    // brought within reach from the start.
    QRect bounds() const { return m_bounds; }
    void keep(const QRect &bounds);
    // The client rectangle asked for last.
    QRect request() const { return m_request; }
    // A look has found the window shown.
    bool shown() const { return m_shown; }

    // Once, at the first map: the client rectangle to ask for, at `bounds` and inside
    // `frame` where it is known.
    QRect start(const QRect &bounds, const std::optional<QMargins> &frame);
    // The client rectangle to ask for next, if any, from what a notice shows.
    std::optional<QRect> seen(const Seen &now);
    // The last look found the window elsewhere with the frame allowed for, still in a
    // state asked off, or in place for the first time: it is to be looked at again once
    // settled.
    bool waitsToSettle() const { return m_waitsToSettle; }
    // The states to ask the window manager to take off, before the request the last look
    // gave.
    States statesToTakeOff() const { return m_statesToTakeOff; }
    // The window is its user's and the window manager's from now: the time for placing is
    // over, or the program has set its bounds itself once it was shown.
    void release();

private:
    // What a look does about a state on the window.
    enum class StateCall {
        None, // nothing: it is the user's, or none is on
        TakeOff, // asks it off, with the request
        Wait, // looks again once the window has held still
    };
    StateCall stateCall(const Seen &now, const QRect &outer) const;
    // A frame worked out from the window manager's windows, caught before it has settled.
    bool frameUnsettled(const Seen &now, bool firstShown) const;
    bool inPlace() const { return m_step == Step::InPlace || m_step == Step::HeldInPlace; }
    // The window out of any state on it: where it is, against the bounds.
    std::optional<QRect> towardsBounds(const Seen &now, const QRect &outer);
    // A frame told at last once in place, rather than a move.
    bool framedLate(const Seen &now, const QRect &outer) const;
    // At the bounds still, or moved from them once in place.
    std::optional<QRect> stayInPlace(const Seen &now, const QRect &outer);
    std::optional<QRect> reachedBounds(const QRect &client, const QMargins &frame);
    // Elsewhere: the frame allowed for, the request asked again or corrected by the
    // difference.
    std::optional<QRect> correction(const Seen &now, const QRect &outer, bool stateTakenOff);
    // The request inside a frame told anew.
    std::optional<QRect> allowFor(const QMargins &frame, const QRect &outer);
    std::optional<QRect> ask(const QRect &request, const QRect &outer);
    // The client is where the last request asked in one way and where an earlier one
    // asked in the other.
    bool partAnswered(const QRect &client) const;
    // The same request again: what the window manager did meanwhile was not its answer.
    std::optional<QRect> askAgain(Step step = Step::Correcting);
    std::optional<QRect> takeOff(States states, const QMargins &frame, bool settled);
    // Waits for the window to hold still before the look counts.
    std::optional<QRect> waitToSettle();

    Step m_step = Step::Unplaced;
    QRect m_bounds;
    QRect m_request;
    // Asked for before the last request: a client found at one of them is an answer
    // that the last request will overtake.
    QList<QRect> m_earlierRequests;
    // The frame the last request allowed for.
    QMargins m_frame;
    // What the window manager adds to a request, as far as learnt.
    QMargins m_added;
    // Where the window was when the last request went out; unknown when it was asked for
    // before, as its answer may be there already.
    std::optional<QRect> m_outerAsked;
    // The client and frame once in place, to tell a frame told late from a move.
    QRect m_inPlaceClient;
    QMargins m_inPlaceFrame;
    int m_correctionsLeft = Corrections;
    // How often a state may still be asked off.
    int m_stateRequestsLeft = StateRequests;
    States m_statesToTakeOff;
    // The frame last seen while placing the window out of every state.
    std::optional<QMargins> m_normalFrame;
    bool m_waitsToSettle = false;
    bool m_shown = false;
};

// The outer rectangle as its user last saw it in the normal state: the frame that goes
// with it is the one the window manager gives the window unshaded (a shaded window's
// frame may be thinner at the bottom), and once the window manager has gone, the window
// is where it last framed it, for it leaves the bare client behind.
class Outline
{
public:
    // Takes in what a look shows.
    void seen(const Seen &now);
    // The outer rectangle to record, from what a look shows now; nothing while neither
    // shows a client.
    std::optional<QRect> outer(const Seen &now) const;
    // A frame told anew is to be looked at again once the window has held still.
    bool waitsToSettle() const { return m_newFrame.has_value(); }

private:
    // Where the window manager last framed the window, and the frame it gave it last
    // while not shaded.
    std::optional<QRect> m_client;
    std::optional<QMargins> m_frame;
    // Told anew and found once the window held still.
    std::optional<QMargins> m_newFrame;
    // A look found the client in a frame: one that finds it back on the root comes from
    // a window manager that is letting it go.
    bool m_reparented = false;
};

} // namespace Platform::Placement

Q_DECLARE_OPERATORS_FOR_FLAGS(Platform::Placement::States)
