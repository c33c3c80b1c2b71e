// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "x11frame.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <thread>
#include <utility>

namespace Platform::X11 {

using Placement::FramePlan;
using Placement::FrameSource;
using Placement::Seen;
using Placement::WindowManager;

namespace {

// How often the frame request's answer is looked for while it is due: each look is one
// round trip, and a window manager that answers does so within a millisecond or two.
constexpr std::chrono::microseconds LookInterval(200);
// The longest _NET_SUPPORTED read, in atoms; window managers list a few hundred at most.
constexpr uint32_t SupportedAtomsMax = 4096;
// _MOTIF_WM_HINTS as Qt sets them for a normal window with every button: functions and
// decorations given, all but "all" of each.
constexpr uint32_t StandInMotifHints[] = { 0x3, 0x3e, 0x7e, 0, 0 };

// WM_NORMAL_HINTS (ICCCM 4.1.2.3): 18 values, the flags first.
constexpr uint32_t SizeHintsLength = 18;
constexpr int SizeHintsFlags = 0;
constexpr int SizeHintsX = 1;
constexpr int SizeHintsY = 2;
constexpr int SizeHintsWidth = 3;
constexpr int SizeHintsHeight = 4;
constexpr uint32_t ResizeIncrementFlag = 1 << 6;
constexpr uint32_t BaseSizeFlag = 1 << 8;

struct FreeDeleter
{
    void operator()(void *p) const noexcept { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_window_t rootWindow(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

constexpr struct
{
    const char *name;
    uint32_t Atoms::*atom;
} AtomTable[] = {
    { "_NET_SUPPORTING_WM_CHECK", &Atoms::supportingWmCheck },
    { "_NET_SUPPORTED", &Atoms::supported },
    { "_NET_REQUEST_FRAME_EXTENTS", &Atoms::requestFrameExtents },
    { "_NET_FRAME_EXTENTS", &Atoms::frameExtents },
    { "_NET_WM_WINDOW_TYPE", &Atoms::windowType },
    { "_NET_WM_WINDOW_TYPE_NORMAL", &Atoms::windowTypeNormal },
    { "_MOTIF_WM_HINTS", &Atoms::motifHints },
    { "_NET_WM_STATE", &Atoms::wmState },
    { "_NET_WM_STATE_MAXIMIZED_VERT", &Atoms::wmStateMaximizedVert },
    { "_NET_WM_STATE_MAXIMIZED_HORZ", &Atoms::wmStateMaximizedHorz },
    { "_NET_WM_STATE_SHADED", &Atoms::wmStateShaded },
    { "_NET_WM_STATE_FULLSCREEN", &Atoms::wmStateFullscreen },
};

// All in one round trip.
Atoms internAtoms(xcb_connection_t *c)
{
    std::array<xcb_intern_atom_cookie_t, std::size(AtomTable)> cookies;
    for (size_t i = 0; i < cookies.size(); ++i)
        cookies[i] = xcb_intern_atom(c, false, uint16_t(std::strlen(AtomTable[i].name)), AtomTable[i].name);
    Atoms atoms;
    for (size_t i = 0; i < cookies.size(); ++i) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
        atoms.*AtomTable[i].atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    return atoms;
}

// The states of _NET_WM_STATE that the placement knows, each with its atom.
struct StateAtom
{
    Placement::State state;
    uint32_t Atoms::*atom;
};
constexpr StateAtom StateAtoms[] = {
    { Placement::State::MaximizedVert, &Atoms::wmStateMaximizedVert },
    { Placement::State::MaximizedHorz, &Atoms::wmStateMaximizedHorz },
    { Placement::State::Shaded, &Atoms::wmStateShaded },
    { Placement::State::Fullscreen, &Atoms::wmStateFullscreen },
};

// _NET_WM_STATE's longest read, in atoms: EWMH names a dozen states.
constexpr uint32_t WmStateAtomsMax = 64;
// The action of a _NET_WM_STATE message, and who sends it: a program, not a pager.
constexpr uint32_t WmStateRemove = 0;
constexpr uint32_t SourceApplication = 1;

Reply<xcb_get_property_reply_t> propertyReply(xcb_connection_t *c, xcb_get_property_cookie_t cookie)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return nullptr;
    return reply;
}

xcb_get_property_cookie_t askSupportingWmWindow(xcb_connection_t *c, const Atoms &a, xcb_window_t window)
{
    return xcb_get_property(c, false, window, a.supportingWmCheck, XCB_ATOM_WINDOW, 0, 1);
}

std::optional<xcb_window_t> supportingWmWindow(xcb_connection_t *c, xcb_get_property_cookie_t cookie)
{
    auto reply = propertyReply(c, cookie);
    if (!reply || xcb_get_property_value_length(reply.get()) < int(sizeof(xcb_window_t)))
        return std::nullopt;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
}

xcb_get_property_cookie_t askFrameExtents(xcb_connection_t *c, const Atoms &a, xcb_window_t window)
{
    return xcb_get_property(c, false, window, a.frameExtents, XCB_ATOM_CARDINAL, 0, 4);
}

std::optional<QMargins> frameExtents(xcb_connection_t *c, xcb_get_property_cookie_t cookie)
{
    auto reply = propertyReply(c, cookie);
    if (!reply || xcb_get_property_value_length(reply.get()) < int(4 * sizeof(uint32_t)))
        return std::nullopt;
    const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    // left, right, top, bottom
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

bool lists(const xcb_get_property_reply_t *supported, xcb_atom_t atom)
{
    const auto *listed = static_cast<const xcb_atom_t *>(xcb_get_property_value(supported));
    const int count = xcb_get_property_value_length(supported) / int(sizeof(xcb_atom_t));
    return std::find(listed, listed + count, atom) != listed + count;
}

// What the root says of the window manager: three questions at once, and the check
// window's own check once the root has named it.
struct WmQuestion
{
    xcb_get_property_cookie_t wmWindow {};
    xcb_get_property_cookie_t supported {};
    xcb_get_window_attributes_cookie_t root {};
    std::optional<xcb_window_t> child;
    std::optional<xcb_get_property_cookie_t> childCheck;
};

WmQuestion askWindowManager(xcb_connection_t *c, const Atoms &a, xcb_window_t root)
{
    WmQuestion q;
    q.wmWindow = askSupportingWmWindow(c, a, root);
    q.supported = xcb_get_property(c, false, root, a.supported, XCB_ATOM_ATOM, 0, SupportedAtomsMax);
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
    auto supported = propertyReply(c, q.supported);
    Reply<xcb_get_window_attributes_reply_t> root(xcb_get_window_attributes_reply(c, q.root, nullptr));
    WindowManager wm;
    // EWMH: the root names a child window that names itself; a stale property from a
    // window manager that has gone does not.
    wm.ewmh = q.childCheck && supportingWmWindow(c, *q.childCheck) == q.child;
    wm.listsFrameRequest = wm.ewmh && supported && lists(supported.get(), a.requestFrameExtents);
    wm.listsFrameExtents = wm.ewmh && supported && lists(supported.get(), a.frameExtents);
    wm.redirectsRoot = root && (root->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
    return wm;
}

// A message to the window manager about `window`, sent to the root as EWMH has it.
void tellWindowManager(xcb_connection_t *c, xcb_atom_t type, xcb_window_t window,
                       const std::array<uint32_t, 5> &data = {})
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

// Asked whether or not the window manager lists it: nobody minds a message nobody reads.
void requestFrameExtents(xcb_connection_t *c, const Atoms &a, xcb_window_t window)
{
    tellWindowManager(c, a.requestFrameExtents, window);
}

Placement::States wmStates(xcb_connection_t *c, const Atoms &a, xcb_get_property_cookie_t cookie)
{
    auto reply = propertyReply(c, cookie);
    Placement::States states;
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32)
        return states;
    const auto *listed = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const xcb_atom_t *end = listed + xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    for (const StateAtom &known : StateAtoms) {
        if (std::find(listed, end, a.*known.atom) != end)
            states |= known.state;
    }
    return states;
}

// The client's ancestor that is a child of the root: the window manager's frame, or the
// client itself while no window manager has reparented it.
std::optional<xcb_window_t> topLevelAncestor(xcb_connection_t *c, xcb_window_t window)
{
    for (;;) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree)
            return std::nullopt;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
}

// A window's rectangle in root coordinates, asked for and then read, so that several
// share a round trip. Its border is outside the client area but part of a frame.
struct RectQuestion
{
    RectQuestion(xcb_connection_t *c, xcb_window_t window)
        : geometry(xcb_get_geometry(c, window))
        , origin(xcb_translate_coordinates(c, window, rootWindow(c), 0, 0))
    {
    }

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
{
}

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
        return { .frame = QMargins() };
    pending->collected = true;
    xcb_connection_t *c = pending->connection;
    const Atoms &a = pending->atoms;

    // The check window's own check and the first look for the answer go out together:
    // one round trip for both.
    askCheckWindow(c, a, pending->wm);
    auto look = askFrameExtents(c, a, pending->window);
    const WindowManager wm = windowManager(c, a, pending->wm);

    std::optional<QMargins> answer;
    if (!Placement::waitsForFrameAnswer(wm)) {
        xcb_discard_reply(c, look.sequence);
        return Placement::planFirstMap(wm, answer);
    }
    // Qt's own thread reads the connection's events, so poll the property.
    for (;;) {
        answer = frameExtents(c, look);
        const auto now = std::chrono::steady_clock::now();
        if (answer || now >= deadline)
            break;
        // The last look falls on the deadline, not a whole interval after it.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(LookInterval, deadline - now));
        look = askFrameExtents(c, a, pending->window);
    }
    return Placement::planFirstMap(wm, answer);
}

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

Window::Window(xcb_connection_t *c, const Atoms &atoms, WId window)
    : m_connection(c)
    , m_atoms(atoms)
    , m_window(uint32_t(window))
{
}

Seen Window::look(FrameSource source) const
{
    xcb_connection_t *c = m_connection;
    const xcb_window_t w = m_window;
    std::optional<xcb_get_property_cookie_t> extentsCookie;
    if (source == FrameSource::Extents)
        extentsCookie = askFrameExtents(c, m_atoms, w);
    const RectQuestion clientQuestion(c, w);
    const auto attributesCookie = xcb_get_window_attributes(c, w);
    const auto stateCookie = xcb_get_property(c, false, w, m_atoms.wmState, XCB_ATOM_ATOM, 0, WmStateAtomsMax);
    const auto treeCookie = xcb_query_tree(c, w);
    const auto rootCookie = xcb_get_window_attributes(c, rootWindow(c));

    Seen seen;
    seen.client = clientQuestion.read(c, false);
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
    seen.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    seen.states = wmStates(c, m_atoms, stateCookie);
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, treeCookie, nullptr));
    seen.reparented = tree && tree->parent != tree->root && tree->parent != XCB_WINDOW_NONE;
    Reply<xcb_get_window_attributes_reply_t> root(xcb_get_window_attributes_reply(c, rootCookie, nullptr));
    seen.noWindowManager = root && !(root->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
    if (extentsCookie)
        seen.frame = frameExtents(c, *extentsCookie);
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
    const auto ancestor = topLevelAncestor(c, w);
    // Neither reparented nor shown: no window manager has taken the window on yet.
    if (!ancestor || (*ancestor == w && !seen.viewable))
        return seen;
    if (const auto outer = RectQuestion(c, *ancestor).read(c, true)) {
        seen.frame = Placement::marginsBetween(*seen.client, *outer);
        seen.frameFromWindows = true;
    }
    return seen;
}

void Window::place(const QRect &client) const
{
    const uint32_t values[] = { uint32_t(int32_t(client.x())), uint32_t(int32_t(client.y())), uint32_t(client.width()),
                                uint32_t(client.height()) };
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
                          { WmStateRemove, atoms[i], second, SourceApplication, 0 });
    }
    xcb_flush(m_connection);
}

void Window::allowEverySize(const std::optional<QRect> &client) const
{
    xcb_connection_t *c = m_connection;
    auto reply = propertyReply(c, xcb_get_property(c, false, m_window, XCB_ATOM_WM_NORMAL_HINTS,
                                                   XCB_ATOM_WM_SIZE_HINTS, 0, SizeHintsLength));
    if (!reply || xcb_get_property_value_length(reply.get()) < int(SizeHintsLength * sizeof(uint32_t)))
        return;
    uint32_t hints[SizeHintsLength];
    std::memcpy(hints, xcb_get_property_value(reply.get()), sizeof(hints));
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
        return notify->atom == m_atoms.frameExtents || notify->atom == m_atoms.wmState ? Notice::Change
                                                                                        : Notice::None;
    }
    case XCB_CONFIGURE_NOTIFY:
        return static_cast<const xcb_configure_notify_event_t *>(xcbEvent)->window == m_window ? Notice::Change
                                                                                               : Notice::None;
    case XCB_REPARENT_NOTIFY:
        return static_cast<const xcb_reparent_notify_event_t *>(xcbEvent)->window == m_window ? Notice::Change
                                                                                              : Notice::None;
    case XCB_MAP_NOTIFY:
        return static_cast<const xcb_map_notify_event_t *>(xcbEvent)->window == m_window ? Notice::Map : Notice::None;
    case XCB_EXPOSE:
        return static_cast<const xcb_expose_event_t *>(xcbEvent)->window == m_window ? Notice::Change : Notice::None;
    default:
        return Notice::None;
    }
}

} // namespace Platform::X11
