// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "x11window.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <vector>

#include "properties.h"

namespace Platform::X11 {

using Placement::FrameSource;
using Placement::Seen;

namespace {

// The states of _NET_WM_STATE that the placement knows, each with its atom.
struct StateAtom
{
    Placement::State state;
    uint32_t Atoms::*atom;
};
constexpr StateAtom StateAtoms[] = {
    {Placement::State::MaximizedVert, &Atoms::wmStateMaximizedVert},
    {Placement::State::MaximizedHorz, &Atoms::wmStateMaximizedHorz},
    {Placement::State::Shaded, &Atoms::wmStateShaded},
    {Placement::State::Fullscreen, &Atoms::wmStateFullscreen},
};

// _NET_WM_STATE's longest read, in atoms: EWMH names a dozen states.
constexpr uint32_t WmStateAtomsMax = 64;
// _NET_VIRTUAL_ROOTS' longest read: a virtual root for each desktop.
constexpr uint32_t VirtualRootsMax = 1024;
// The action of a _NET_WM_STATE message, and who sends it: a program, not a pager.
constexpr uint32_t WmStateRemove = 0;
constexpr uint32_t SourceApplication = 1;

// WM_NORMAL_HINTS (ICCCM 4.1.2.3): 18 values, the flags first.
constexpr uint32_t SizeHintsLength = 18;
constexpr int SizeHintsFlags = 0;
constexpr int SizeHintsX = 1;
constexpr int SizeHintsY = 2;
constexpr int SizeHintsWidth = 3;
constexpr int SizeHintsHeight = 4;
constexpr uint32_t ResizeIncrementFlag = 1 << 6;
constexpr uint32_t BaseSizeFlag = 1 << 8;

Placement::States wmStates(xcb_connection_t *c, const Atoms &a, xcb_get_property_cookie_t cookie)
{
    const Property listed(c, cookie, XCB_ATOM_ATOM);
    Placement::States states;
    for (const StateAtom &known : StateAtoms) {
        if (listed.holds(a.*known.atom))
            states |= known.state;
    }
    return states;
}

// The client's ancestor that is a child of the root, or of a virtual root where the
// window manager keeps its frames in those (EWMH): the window manager's frame, or the
// client itself while no window manager has reparented it.
std::optional<xcb_window_t> topLevelAncestor(xcb_connection_t *c, const Atoms &a, xcb_window_t window)
{
    const auto virtualRootsCookie = askProperty(c, rootWindow(c), a.virtualRoots, XCB_ATOM_WINDOW, VirtualRootsMax);
    auto treeCookie = xcb_query_tree(c, window);
    const Property virtualRoots(c, virtualRootsCookie, XCB_ATOM_WINDOW);
    for (;;) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, treeCookie, nullptr));
        if (!tree)
            return std::nullopt;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE || virtualRoots.holds(tree->parent))
            return window;
        window = tree->parent;
        treeCookie = xcb_query_tree(c, window);
    }
}

// A window's rectangle in root coordinates, asked for and then read, so that several
// share a round trip. Its border is outside the client area but part of a frame.
struct RectQuestion
{
    RectQuestion(xcb_connection_t *c, xcb_window_t window)
        : geometry(xcb_get_geometry(c, window))
        , origin(xcb_translate_coordinates(c, window, rootWindow(c), 0, 0))
    {}

    std::optional<QRect> read(xcb_connection_t *c, bool withBorder) const
    {
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, geometry, nullptr));
        Reply<xcb_translate_coordinates_reply_t> o(xcb_translate_coordinates_reply(c, origin, nullptr));
        if (!g || !o)
            return std::nullopt;
        const QRect inside(o->dst_x, o->dst_y, g->width, g->height);
        const int border = withBorder ? g->border_width : 0;
        return inside.marginsAdded(QMargins(border, border, border, border));
    }

    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
};

// Everything a look asks about the window before it reads any answer: one round trip.
struct LookQuestion
{
    LookQuestion(xcb_connection_t *c, const Atoms &a, xcb_window_t w, FrameSource source)
        : client(c, w)
        , attributes(xcb_get_window_attributes(c, w))
        , state(askProperty(c, w, a.wmState, XCB_ATOM_ATOM, WmStateAtomsMax))
        , tree(xcb_query_tree(c, w))
        , root(xcb_get_window_attributes(c, rootWindow(c)))
    {
        if (source == FrameSource::Extents)
            extents = askFrameExtents(c, a, w);
    }

    Seen read(xcb_connection_t *c, const Atoms &a) const
    {
        Seen seen;
        seen.client = client.read(c, false);
        Reply<xcb_get_window_attributes_reply_t> window(xcb_get_window_attributes_reply(c, attributes, nullptr));
        seen.viewable = window && window->map_state == XCB_MAP_STATE_VIEWABLE;
        seen.states = wmStates(c, a, state);
        Reply<xcb_query_tree_reply_t> parents(xcb_query_tree_reply(c, tree, nullptr));
        seen.reparented = parents && parents->parent != parents->root && parents->parent != XCB_WINDOW_NONE;
        Reply<xcb_get_window_attributes_reply_t> rootWindow(xcb_get_window_attributes_reply(c, root, nullptr));
        seen.noWindowManager = rootWindow && !(rootWindow->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
        if (extents)
            seen.frame = frameExtents(c, *extents);
        return seen;
    }

    RectQuestion client;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_property_cookie_t state;
    xcb_query_tree_cookie_t tree;
    xcb_get_window_attributes_cookie_t root;
    std::optional<xcb_get_property_cookie_t> extents;
};

// The frame as the window manager's windows show it: between the client and its
// top-level ancestor.
std::optional<QMargins> frameFromAncestor(xcb_connection_t *c, const Atoms &a, xcb_window_t w, const Seen &seen)
{
    const auto ancestor = topLevelAncestor(c, a, w);
    // Neither reparented nor shown: no window manager has taken the window on yet.
    if (!ancestor || (*ancestor == w && !seen.viewable))
        return std::nullopt;
    const auto outer = RectQuestion(c, *ancestor).read(c, true);
    if (!outer)
        return std::nullopt;
    return Placement::marginsBetween(*seen.client, *outer);
}

template <typename Event>
bool about(const void *xcbEvent, xcb_window_t window)
{
    return static_cast<const Event *>(xcbEvent)->window == window;
}

} // namespace

ServerGrab::ServerGrab(xcb_connection_t *c)
    : m_connection(c)
{
    xcb_grab_server(c);
    xcb_flush(c);
}

ServerGrab::~ServerGrab()
{
    xcb_ungrab_server(m_connection);
    xcb_flush(m_connection);
}

void tellWindowManager(xcb_connection_t *c, uint32_t type, uint32_t window, const std::array<uint32_t, 5> &data)
{
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::copy(data.begin(), data.end(), message.data.data32);
    xcb_send_event(c, false, rootWindow(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
}

Window::Window(xcb_connection_t *c, const Atoms &atoms, WId window)
    : m_connection(c)
    , m_atoms(atoms)
    , m_window(uint32_t(window))
{}

Seen Window::look(FrameSource source) const
{
    Seen seen = LookQuestion(m_connection, m_atoms, m_window, source).read(m_connection, m_atoms);
    if (seen.frame || !seen.client)
        return seen;
    if (source == FrameSource::None) {
        seen.frame = QMargins();
        return seen;
    }
    // A window manager that tells the frame does so before it shows the window; the
    // frame window may hold more meanwhile (mutter's invisible borders).
    if (source == FrameSource::Extents && !seen.viewable)
        return seen;
    seen.frame = frameFromAncestor(m_connection, m_atoms, m_window, seen);
    seen.frameFromWindows = seen.frame.has_value();
    return seen;
}

void Window::place(const QRect &client) const
{
    const uint32_t values[] = {uint32_t(int32_t(client.x())), uint32_t(int32_t(client.y())), uint32_t(client.width()),
                               uint32_t(client.height())};
    xcb_configure_window(m_connection, m_window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(m_connection);
}

void Window::takeOff(Placement::States states) const
{
    std::vector<uint32_t> atoms;
    for (const StateAtom &known : StateAtoms) {
        if (states.testFlag(known.state))
            atoms.push_back(m_atoms.*known.atom);
    }
    // Two states to a message.
    for (size_t i = 0; i < atoms.size(); i += 2) {
        const uint32_t second = i + 1 < atoms.size() ? atoms[i + 1] : uint32_t(XCB_ATOM_NONE);
        tellWindowManager(m_connection, m_atoms.wmState, m_window,
                          {WmStateRemove, atoms[i], second, SourceApplication, 0});
    }
    xcb_flush(m_connection);
}

void Window::allowEverySize(const std::optional<QRect> &client) const
{
    xcb_connection_t *c = m_connection;
    const Property read(c, askProperty(c, m_window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, SizeHintsLength),
                        XCB_ATOM_WM_SIZE_HINTS, SizeHintsLength);
    if (!read)
        return;
    uint32_t hints[SizeHintsLength];
    std::copy_n(read.values().begin(), SizeHintsLength, hints);
    const bool steps = hints[SizeHintsFlags] & (ResizeIncrementFlag | BaseSizeFlag);
    if (!steps && !client)
        return;
    hints[SizeHintsFlags] &= ~(ResizeIncrementFlag | BaseSizeFlag);
    if (client) {
        // Read by window managers older than ICCCM in place of the window's own geometry.
        hints[SizeHintsX] = uint32_t(int32_t(client->x()));
        hints[SizeHintsY] = uint32_t(int32_t(client->y()));
        hints[SizeHintsWidth] = uint32_t(client->width());
        hints[SizeHintsHeight] = uint32_t(client->height());
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        SizeHintsLength, hints);
    xcb_flush(c);
}

Notice Window::notice(const void *xcbEvent) const
{
    const auto *event = static_cast<const xcb_generic_event_t *>(xcbEvent);
    switch (event->response_type & ~0x80) {
    case XCB_PROPERTY_NOTIFY: {
        const auto *notify = static_cast<const xcb_property_notify_event_t *>(xcbEvent);
        if (notify->window != m_window)
            return Notice::None;
        if (notify->atom == XCB_ATOM_WM_NORMAL_HINTS)
            return Notice::SizeHints;
        const bool told = notify->atom == m_atoms.frameExtents || notify->atom == m_atoms.wmState;
        return told ? Notice::Change : Notice::None;
    }
    case XCB_CONFIGURE_NOTIFY:
        return about<xcb_configure_notify_event_t>(xcbEvent, m_window) ? Notice::Change : Notice::None;
    case XCB_REPARENT_NOTIFY:
        return about<xcb_reparent_notify_event_t>(xcbEvent, m_window) ? Notice::Change : Notice::None;
    case XCB_MAP_NOTIFY:
        return about<xcb_map_notify_event_t>(xcbEvent, m_window) ? Notice::Map : Notice::None;
    case XCB_EXPOSE:
        return about<xcb_expose_event_t>(xcbEvent, m_window) ? Notice::Change : Notice::None;
    default:
        return Notice::None;
    }
}

bool Window::outdated(const void *xcbEvent) const
{
    // The window manager's own, sent, tells where the window is in the root.
    const auto *event = static_cast<const xcb_generic_event_t *>(xcbEvent);
    if (event->response_type != XCB_CONFIGURE_NOTIFY || !about<xcb_configure_notify_event_t>(xcbEvent, m_window))
        return false;
    const auto *notify = static_cast<const xcb_configure_notify_event_t *>(xcbEvent);
    Reply<xcb_get_geometry_reply_t> now(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_window), nullptr));
    if (!now)
        return false;
    return now->x != notify->x || now->y != notify->y || now->width != notify->width || now->height != notify->height;
}

} // namespace Platform::X11
