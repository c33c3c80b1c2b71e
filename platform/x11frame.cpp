#include "x11frame.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <thread>

namespace Platform::X11 {

namespace {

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
};

// Interned once, all in one round trip; the program has one connection.
const Atoms &atoms(xcb_connection_t *c)
{
    static const Atoms interned = [c] {
        const char *names[] = { "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS",
                                "_NET_FRAME_EXTENTS" };
        xcb_intern_atom_cookie_t cookies[std::size(names)];
        for (size_t i = 0; i < std::size(names); ++i)
            cookies[i] = xcb_intern_atom(c, false, uint16_t(std::strlen(names[i])), names[i]);
        xcb_atom_t values[std::size(names)];
        for (size_t i = 0; i < std::size(names); ++i) {
            Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
            values[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        }
        return Atoms { values[0], values[1], values[2], values[3] };
    }();
    return interned;
}

Reply<xcb_get_property_reply_t> property(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name,
                                         xcb_atom_t type, uint32_t length)
{
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, false, window, name, type, 0, length), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return nullptr;
    return reply;
}

std::optional<xcb_window_t> supportingWmWindow(xcb_connection_t *c, xcb_window_t window)
{
    auto reply = property(c, window, atoms(c).supportingWmCheck, XCB_ATOM_WINDOW, 1);
    if (!reply || xcb_get_property_value_length(reply.get()) < int(sizeof(xcb_window_t)))
        return std::nullopt;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
}

} // namespace

bool available()
{
    return connection() != nullptr;
}

bool wmRunning()
{
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    // EWMH: the root names a child window that names itself; a stale property from a
    // window manager that has gone does not.
    const auto child = supportingWmWindow(c, rootWindow(c));
    return child && supportingWmWindow(c, *child) == child;
}

bool wmAnswersFrameRequest()
{
    xcb_connection_t *c = connection();
    if (!c || !wmRunning())
        return false;
    const xcb_atom_t request = atoms(c).requestFrameExtents;
    auto reply = property(c, rootWindow(c), atoms(c).supported, XCB_ATOM_ATOM, 4096);
    if (!reply)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, request) != atoms + count;
}

std::optional<QMargins> frameExtents(WId window)
{
    xcb_connection_t *c = connection();
    if (!c)
        return std::nullopt;
    auto reply = property(c, xcb_window_t(window), atoms(c).frameExtents, XCB_ATOM_CARDINAL, 4);
    if (!reply || xcb_get_property_value_length(reply.get()) < int(4 * sizeof(uint32_t)))
        return std::nullopt;
    const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    // left, right, top, bottom
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

std::optional<QMargins> requestFrameExtents(WId window, std::chrono::milliseconds timeout)
{
    xcb_connection_t *c = connection();
    if (!c)
        return std::nullopt;
    if (auto known = frameExtents(window))
        return known;

    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window);
    message.type = atoms(c).requestFrameExtents;
    xcb_send_event(c, false, rootWindow(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(c);

    // Qt's own thread reads the connection's events, so poll the property: each look is
    // one round trip, and a window manager that answers does so within a millisecond.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (auto extents = frameExtents(window))
            return extents;
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

std::optional<QRect> clientRect(WId window)
{
    xcb_connection_t *c = connection();
    if (!c)
        return std::nullopt;
    const auto w = xcb_window_t(window);
    const auto geometryCookie = xcb_get_geometry(c, w);
    const auto translateCookie = xcb_translate_coordinates(c, w, rootWindow(c), 0, 0);
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, translateCookie, nullptr));
    if (!geometry || !origin)
        return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

bool isFrameExtentsChange(const void *xcbEvent, WId window)
{
    const auto *event = static_cast<const xcb_generic_event_t *>(xcbEvent);
    if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *notify = static_cast<const xcb_property_notify_event_t *>(xcbEvent);
    xcb_connection_t *c = connection();
    return c && notify->window == xcb_window_t(window) && notify->atom == atoms(c).frameExtents;
}

} // namespace Platform::X11
