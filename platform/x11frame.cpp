// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "x11frame.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <thread>
#include <utility>

namespace Platform::X11 {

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

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

struct Atoms
{
    xcb_atom_t supportingWmCheck = XCB_ATOM_NONE;
    xcb_atom_t supported = XCB_ATOM_NONE;
    xcb_atom_t requestFrameExtents = XCB_ATOM_NONE;
    xcb_atom_t frameExtents = XCB_ATOM_NONE;
    xcb_atom_t windowType = XCB_ATOM_NONE;
    xcb_atom_t windowTypeNormal = XCB_ATOM_NONE;
    xcb_atom_t motifHints = XCB_ATOM_NONE;
};

constexpr const char *AtomNames[] = { "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS",
                                      "_NET_FRAME_EXTENTS", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                      "_MOTIF_WM_HINTS" };
using AtomCookies = std::array<xcb_intern_atom_cookie_t, std::size(AtomNames)>;

AtomCookies askAtoms(xcb_connection_t *c)
{
    AtomCookies cookies;
    for (size_t i = 0; i < cookies.size(); ++i)
        cookies[i] = xcb_intern_atom(c, false, uint16_t(std::strlen(AtomNames[i])), AtomNames[i]);
    return cookies;
}

// Asked ahead of their first use, if they were.
std::optional<AtomCookies> &atomsAsked()
{
    static std::optional<AtomCookies> asked;
    return asked;
}

// Interned once, all in one round trip; the program has one connection.
const Atoms &atoms(xcb_connection_t *c)
{
    static const Atoms interned = [c] {
        const AtomCookies cookies = atomsAsked() ? *std::exchange(atomsAsked(), std::nullopt) : askAtoms(c);
        xcb_atom_t values[std::size(AtomNames)];
        for (size_t i = 0; i < cookies.size(); ++i) {
            Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
            values[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        }
        return Atoms { values[0], values[1], values[2], values[3], values[4], values[5], values[6] };
    }();
    return interned;
}

Reply<xcb_get_property_reply_t> propertyReply(xcb_connection_t *c, xcb_get_property_cookie_t cookie)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return nullptr;
    return reply;
}

xcb_get_property_cookie_t askSupportingWmWindow(xcb_connection_t *c, xcb_window_t window)
{
    return xcb_get_property(c, false, window, atoms(c).supportingWmCheck, XCB_ATOM_WINDOW, 0, 1);
}

std::optional<xcb_window_t> supportingWmWindow(xcb_connection_t *c, xcb_get_property_cookie_t cookie)
{
    auto reply = propertyReply(c, cookie);
    if (!reply || xcb_get_property_value_length(reply.get()) < int(sizeof(xcb_window_t)))
        return std::nullopt;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
}

xcb_get_property_cookie_t askFrameExtents(xcb_connection_t *c, xcb_window_t window)
{
    return xcb_get_property(c, false, window, atoms(c).frameExtents, XCB_ATOM_CARDINAL, 0, 4);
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

WmQuestion askWindowManager(xcb_connection_t *c, xcb_window_t root)
{
    WmQuestion q;
    q.wmWindow = askSupportingWmWindow(c, root);
    q.supported = xcb_get_property(c, false, root, atoms(c).supported, XCB_ATOM_ATOM, 0, SupportedAtomsMax);
    q.root = xcb_get_window_attributes(c, root);
    return q;
}

// Waits for the root's answer and sends the check window's own check; whatever the
// caller sends before reading the rest shares its round trip.
void askCheckWindow(xcb_connection_t *c, WmQuestion &q)
{
    q.child = supportingWmWindow(c, q.wmWindow);
    if (q.child)
        q.childCheck = askSupportingWmWindow(c, *q.child);
}

WindowManager windowManager(xcb_connection_t *c, const WmQuestion &q)
{
    auto supported = propertyReply(c, q.supported);
    Reply<xcb_get_window_attributes_reply_t> root(xcb_get_window_attributes_reply(c, q.root, nullptr));
    WindowManager wm;
    // EWMH: the root names a child window that names itself; a stale property from a
    // window manager that has gone does not.
    wm.ewmh = q.childCheck && supportingWmWindow(c, *q.childCheck) == q.child;
    wm.listsFrameRequest = wm.ewmh && supported && lists(supported.get(), atoms(c).requestFrameExtents);
    wm.listsFrameExtents = wm.ewmh && supported && lists(supported.get(), atoms(c).frameExtents);
    wm.redirectsRoot = root && (root->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
    return wm;
}

// Asked whether or not the window manager lists it: nobody minds a message nobody reads.
void requestFrameExtents(xcb_connection_t *c, xcb_window_t root, xcb_window_t window)
{
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atoms(c).requestFrameExtents;
    xcb_send_event(c, false, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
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

// A window's rectangle in root coordinates; its border is outside the client area but
// part of a frame.
std::optional<QRect> windowRect(xcb_connection_t *c, xcb_window_t window, bool withBorder)
{
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto translateCookie = xcb_translate_coordinates(c, window, rootWindow(c), 0, 0);
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, translateCookie, nullptr));
    if (!geometry || !origin)
        return std::nullopt;
    const QRect inside(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    const int border = withBorder ? geometry->border_width : 0;
    return inside.marginsAdded(QMargins(border, border, border, border));
}

} // namespace

bool available()
{
    return connection() != nullptr;
}

bool waitsForFrameAnswer(const WindowManager &wm)
{
    return wm.ewmh && wm.listsFrameRequest;
}

FramePlan planFirstMap(const WindowManager &wm, std::optional<QMargins> answer)
{
    if (!wm.redirectsRoot && !wm.ewmh)
        return { .frame = QMargins() };
    const FrameSource source = wm.ewmh && wm.listsFrameExtents ? FrameSource::Extents : FrameSource::Ancestor;
    if (source == FrameSource::Extents)
        return { .frame = answer, .source = source };
    return { .source = source };
}

namespace {

// Where the client stayed but its size went to the nearest of Qt's steps at this scale:
// the window manager read Qt's size hints after ours.
bool snappedToSizeSteps(const Placed &placed, const QRect &client)
{
    const int step = int(std::ceil(placed.scale));
    return step > 1 && client.topLeft() == placed.client.topLeft() && client.size() != placed.client.size()
        && std::abs(client.width() - placed.client.width()) < step
        && std::abs(client.height() - placed.client.height()) < step;
}

} // namespace

AfterMap afterMap(const Placed &placed, const Shown &shown)
{
    if (!shown.frame || !shown.client)
        return AfterMap::Wait;
    if (*shown.frame != placed.frame) {
        // A frame told or changed; once in place, a move with it stays.
        return placed.inPlace && *shown.client != placed.client ? AfterMap::Stop : AfterMap::Place;
    }
    if (shown.client->marginsAdded(*shown.frame) == placed.bounds) {
        // Until the window is shown the window manager may still constrain it.
        return shown.viewable ? AfterMap::InPlace : AfterMap::Wait;
    }
    if (placed.inPlace)
        return snappedToSizeSteps(placed, *shown.client) ? AfterMap::Place : AfterMap::Stop;
    return shown.viewable ? AfterMap::Place : AfterMap::Wait;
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
    Pending(xcb_connection_t *c, xcb_window_t window, bool standIn)
        : connection(c)
        , window(window)
        , standIn(standIn)
    {
        const xcb_window_t root = rootWindow(c);
        wm = askWindowManager(c, root);
        requestFrameExtents(c, root, window);
        xcb_flush(c);
    }

    // Its answer read and the form's window mapped, or no longer wanted, the stand-in goes.
    ~Pending()
    {
        if (standIn) {
            xcb_destroy_window(connection, window);
            xcb_flush(connection);
        }
    }

    xcb_connection_t *connection = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    WmQuestion wm;
    // The stand-in asked about in the form's place, ours to destroy.
    bool standIn = false;
    // Every answer read.
    bool collected = false;
};

namespace {

// Held from the application's start until its first form takes it. Never destroyed at
// exit: Qt's connection is gone by then, and the stand-in with it.
FrameQuestion *&askedAhead()
{
    static FrameQuestion *ahead = nullptr;
    return ahead;
}

} // namespace

void FrameQuestion::askAtomsAhead()
{
    // Once: Qt calls its routines again for every application object a test makes.
    static bool asked = false;
    xcb_connection_t *c = connection();
    if (!c || std::exchange(asked, true))
        return;
    atomsAsked() = askAtoms(c);
    xcb_flush(c);
}

void FrameQuestion::askAhead(const std::string &windowClass)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    const Atoms &a = atoms(c);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    if (!windowClass.empty())
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(windowClass.size()), windowClass.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, a.windowType, XCB_ATOM_ATOM, 32, 1, &a.windowTypeNormal);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, a.motifHints, a.motifHints, 32,
                        uint32_t(std::size(StandInMotifHints)), StandInMotifHints);
    std::unique_ptr<FrameQuestion> question(new FrameQuestion);
    question->m_pending = std::make_unique<Pending>(c, window, true);
    delete std::exchange(askedAhead(), question.release());
}

std::unique_ptr<FrameQuestion> FrameQuestion::takeAskedAhead()
{
    return std::unique_ptr<FrameQuestion>(std::exchange(askedAhead(), nullptr));
}

FrameQuestion::FrameQuestion(WId window)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    m_pending = std::make_unique<Pending>(c, xcb_window_t(window), false);
}

FrameQuestion::~FrameQuestion()
{
    if (!m_pending || m_pending->collected)
        return;
    xcb_connection_t *c = m_pending->connection;
    xcb_discard_reply(c, m_pending->wm.wmWindow.sequence);
    xcb_discard_reply(c, m_pending->wm.supported.sequence);
    xcb_discard_reply(c, m_pending->wm.root.sequence);
}

FramePlan FrameQuestion::collect(std::chrono::steady_clock::time_point deadline)
{
    if (!m_pending || m_pending->collected)
        return { .frame = QMargins() };
    Pending *pending = m_pending.get();
    pending->collected = true;
    xcb_connection_t *c = pending->connection;

    // The check window's own check and the first look for the answer go out together:
    // one round trip for both.
    askCheckWindow(c, pending->wm);
    auto look = askFrameExtents(c, pending->window);
    const WindowManager wm = windowManager(c, pending->wm);

    std::optional<QMargins> answer;
    if (!waitsForFrameAnswer(wm)) {
        xcb_discard_reply(c, look.sequence);
        return planFirstMap(wm, answer);
    }
    // Qt's own thread reads the connection's events, so poll the property.
    for (;;) {
        answer = frameExtents(c, look);
        const auto now = std::chrono::steady_clock::now();
        if (answer || now >= deadline)
            break;
        // The last look falls on the deadline, not a whole interval after it.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(LookInterval, deadline - now));
        look = askFrameExtents(c, pending->window);
    }
    return planFirstMap(wm, answer);
}

std::optional<QMargins> frame(WId window, FrameSource source)
{
    xcb_connection_t *c = connection();
    if (!c)
        return std::nullopt;
    const auto w = xcb_window_t(window);
    switch (source) {
    case FrameSource::None:
        return QMargins();
    case FrameSource::Extents:
        return frameExtents(c, askFrameExtents(c, w));
    case FrameSource::Ancestor:
        break;
    }
    const auto ancestor = topLevelAncestor(c, w);
    if (!ancestor || *ancestor == w)
        return std::nullopt;
    const auto outer = windowRect(c, *ancestor, true);
    const auto client = windowRect(c, w, false);
    if (!outer || !client)
        return std::nullopt;
    return QMargins(client->left() - outer->left(), client->top() - outer->top(), outer->right() - client->right(),
                    outer->bottom() - client->bottom());
}

std::optional<QRect> clientRect(WId window)
{
    xcb_connection_t *c = connection();
    return c ? windowRect(c, xcb_window_t(window), false) : std::nullopt;
}

bool isViewable(WId window)
{
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xcb_window_t(window)), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

void placeClient(WId window, const QRect &client)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    const uint32_t values[] = { uint32_t(int32_t(client.x())), uint32_t(int32_t(client.y())), uint32_t(client.width()),
                                uint32_t(client.height()) };
    xcb_configure_window(c, xcb_window_t(window),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(c);
}

void allowEverySize(WId window, const QRect &client)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    const auto w = xcb_window_t(window);
    auto reply = propertyReply(c, xcb_get_property(c, false, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0,
                                                   SizeHintsLength));
    if (!reply || xcb_get_property_value_length(reply.get()) < int(SizeHintsLength * sizeof(uint32_t)))
        return;
    uint32_t hints[SizeHintsLength];
    std::memcpy(hints, xcb_get_property_value(reply.get()), sizeof(hints));
    hints[SizeHintsFlags] &= ~(ResizeIncrementFlag | BaseSizeFlag);
    // Read by window managers older than ICCCM in place of the window's own geometry.
    hints[SizeHintsX] = uint32_t(int32_t(client.x()));
    hints[SizeHintsY] = uint32_t(int32_t(client.y()));
    hints[SizeHintsWidth] = uint32_t(client.width());
    hints[SizeHintsHeight] = uint32_t(client.height());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        SizeHintsLength, hints);
    xcb_flush(c);
}

bool isMapNotice(const void *xcbEvent, WId window)
{
    const auto *event = static_cast<const xcb_generic_event_t *>(xcbEvent);
    return (event->response_type & ~0x80) == XCB_MAP_NOTIFY
        && static_cast<const xcb_map_notify_event_t *>(xcbEvent)->window == xcb_window_t(window);
}

bool isFrameNotice(const void *xcbEvent, WId window)
{
    const auto *event = static_cast<const xcb_generic_event_t *>(xcbEvent);
    const auto w = xcb_window_t(window);
    switch (event->response_type & ~0x80) {
    case XCB_PROPERTY_NOTIFY: {
        const auto *notify = static_cast<const xcb_property_notify_event_t *>(xcbEvent);
        xcb_connection_t *c = connection();
        return c && notify->window == w && notify->atom == atoms(c).frameExtents;
    }
    case XCB_CONFIGURE_NOTIFY:
        return static_cast<const xcb_configure_notify_event_t *>(xcbEvent)->window == w;
    case XCB_REPARENT_NOTIFY:
        return static_cast<const xcb_reparent_notify_event_t *>(xcbEvent)->window == w;
    case XCB_MAP_NOTIFY:
        return isMapNotice(xcbEvent, window);
    case XCB_EXPOSE:
        return static_cast<const xcb_expose_event_t *>(xcbEvent)->window == w;
    default:
        return false;
    }
}

} // namespace Platform::X11
