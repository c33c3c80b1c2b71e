// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "x11frame.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "properties.h"
#include "x11window.h"

namespace Platform::X11 {

using Placement::FramePlan;
using Placement::WindowManager;

namespace {

// How often the frame request's answer is looked for while it is due: each look is one
// round trip, and a window manager that answers does so within a millisecond or two.
constexpr std::chrono::microseconds LookInterval(200);
// The longest _NET_SUPPORTED read, in atoms; window managers list a few hundred at most.
constexpr uint32_t SupportedAtomsMax = 4096;
// _MOTIF_WM_HINTS as Qt sets them for a normal window with every button: functions and
// decorations given, all but "all" of each.
constexpr uint32_t StandInMotifHints[] = {0x3, 0x3e, 0x7e, 0, 0};

// What the root says of the window manager: three questions at once, and the check
// window's own check once the root has named it.
struct WmQuestion
{
    xcb_get_property_cookie_t wmWindow{};
    xcb_get_property_cookie_t supported{};
    xcb_get_window_attributes_cookie_t root{};
    std::optional<xcb_window_t> child;
    std::optional<xcb_get_property_cookie_t> childCheck;
};

WmQuestion askWindowManager(xcb_connection_t *c, const Atoms &a, xcb_window_t root)
{
    WmQuestion q;
    q.wmWindow = askSupportingWmWindow(c, a, root);
    q.supported = askProperty(c, root, a.supported, XCB_ATOM_ATOM, SupportedAtomsMax);
    q.root = xcb_get_window_attributes(c, root);
    return q;
}

// Waits for the root's answer and sends the check window's own check; whatever the
// caller sends before reading the rest shares its round trip.
void askCheckWindow(xcb_connection_t *c, const Atoms &a, WmQuestion &q)
{
    q.child = supportingWmWindow(c, q.wmWindow);
    if (q.child)
        q.childCheck = askSupportingWmWindow(c, a, *q.child);
}

WindowManager windowManager(xcb_connection_t *c, const Atoms &a, const WmQuestion &q)
{
    const Property supported(c, q.supported, XCB_ATOM_ATOM);
    Reply<xcb_get_window_attributes_reply_t> root(xcb_get_window_attributes_reply(c, q.root, nullptr));
    WindowManager wm;
    // EWMH: the root names a child window that names itself; a stale property from a
    // window manager that has gone does not.
    wm.ewmh = q.childCheck && supportingWmWindow(c, *q.childCheck) == q.child;
    wm.listsFrameRequest = wm.ewmh && supported.holds(a.requestFrameExtents);
    wm.listsFrameExtents = wm.ewmh && supported.holds(a.frameExtents);
    wm.redirectsRoot = root && (root->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
    return wm;
}

// Asked whether or not the window manager lists it: nobody minds a message nobody reads.
void requestFrameExtents(xcb_connection_t *c, const Atoms &a, xcb_window_t window)
{
    tellWindowManager(c, a.requestFrameExtents, window);
}

// The frame the window manager tells by `deadline`, `look` the first look for it. Qt's
// own thread reads the connection's events, so the property is polled.
std::optional<QMargins> awaitFrameExtents(xcb_connection_t *c, const Atoms &a, xcb_window_t window,
                                          xcb_get_property_cookie_t look,
                                          std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const std::optional<QMargins> answer = frameExtents(c, look);
        const auto now = std::chrono::steady_clock::now();
        if (answer || now >= deadline)
            return answer;
        // The last look falls on the deadline, not a whole interval after it.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(LookInterval, deadline - now));
        look = askFrameExtents(c, a, window);
    }
}

} // namespace

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

std::string windowClass(const std::vector<std::string> &arguments, const char *resourceNameVariable)
{
    std::string instance = resourceNameVariable ? resourceNameVariable : "";
    for (size_t i = 1; i + 1 < arguments.size(); ++i) {
        // Qt reads "--name" as "-name".
        std::string_view argument = arguments[i];
        if (argument.starts_with("--"))
            argument.remove_prefix(1);
        if (argument == "-name")
            instance = arguments[++i];
    }
    const std::string executable =
        arguments.empty() ? std::string() : arguments.front().substr(arguments.front().rfind('/') + 1);
    if (instance.empty())
        instance = executable;
    if (instance.empty() || executable.empty())
        return std::string();
    return instance + '\0' + executable + '\0';
}

struct FrameQuestion::Pending
{
    // Asks the root about the window manager, and the window manager about the frame of
    // `window`.
    Pending(xcb_connection_t *c, const Atoms &knownAtoms, xcb_window_t asked, bool isStandIn)
        : connection(c)
        , atoms(knownAtoms)
        , window(asked)
        , standIn(isStandIn)
    {
        const xcb_window_t root = rootWindow(c);
        wm = askWindowManager(c, atoms, root);
        requestFrameExtents(c, atoms, window);
        xcb_flush(c);
    }

    ~Pending()
    {
        if (!collected) {
            xcb_discard_reply(connection, wm.wmWindow.sequence);
            xcb_discard_reply(connection, wm.supported.sequence);
            xcb_discard_reply(connection, wm.root.sequence);
        }
        if (standIn) {
            xcb_destroy_window(connection, window);
            xcb_flush(connection);
        }
    }

    xcb_connection_t *connection;
    Atoms atoms;
    xcb_window_t window;
    // The stand-in asked about in the form's place, ours to destroy.
    bool standIn;
    WmQuestion wm;
    // Every answer read.
    bool collected = false;
};

FrameQuestion::FrameQuestion(std::unique_ptr<Pending> pending)
    : m_pending(std::move(pending))
{}

FrameQuestion::~FrameQuestion() = default;

std::unique_ptr<FrameQuestion> FrameQuestion::askAhead(xcb_connection_t *c, const std::string &windowClass)
{
    const Atoms atoms = internAtoms(c);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    if (!windowClass.empty())
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(windowClass.size()), windowClass.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms.windowType, XCB_ATOM_ATOM, 32, 1,
                        &atoms.windowTypeNormal);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms.motifHints, atoms.motifHints, 32,
                        uint32_t(std::size(StandInMotifHints)), StandInMotifHints);
    return std::unique_ptr<FrameQuestion>(new FrameQuestion(std::make_unique<Pending>(c, atoms, window, true)));
}

std::unique_ptr<FrameQuestion> FrameQuestion::ask(xcb_connection_t *c, WId window)
{
    return std::unique_ptr<FrameQuestion>(
        new FrameQuestion(std::make_unique<Pending>(c, internAtoms(c), xcb_window_t(window), false)));
}

const Atoms &FrameQuestion::atoms() const
{
    return m_pending->atoms;
}

FramePlan FrameQuestion::collect(std::chrono::steady_clock::time_point deadline)
{
    Pending *pending = m_pending.get();
    if (pending->collected)
        return {.frame = QMargins()};
    pending->collected = true;
    xcb_connection_t *c = pending->connection;
    const Atoms &a = pending->atoms;

    // The check window's own check and the first look for the answer go out together:
    // one round trip for both.
    askCheckWindow(c, a, pending->wm);
    auto look = askFrameExtents(c, a, pending->window);
    const WindowManager wm = windowManager(c, a, pending->wm);
    if (!Placement::waitsForFrameAnswer(wm)) {
        xcb_discard_reply(c, look.sequence);
        return Placement::planFirstMap(wm, std::nullopt);
    }
    return Placement::planFirstMap(wm, awaitFrameExtents(c, a, pending->window, look, deadline));
}

} // namespace Platform::X11
