// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "properties.h"

#include <algorithm>

namespace Platform::X11 {

namespace {

// _NET_FRAME_EXTENTS: left, right, top and bottom.
constexpr uint32_t FrameExtentsLength = 4;

} // namespace

// The first screen's root, read from the setup data xcb keeps since connecting, so no request is
// sent.
xcb_window_t rootWindow(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

xcb_get_property_cookie_t askProperty(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                      uint32_t length)
{
    return xcb_get_property(c, false, window, property, type, 0, length);
}

Property::Property(xcb_connection_t *c, xcb_get_property_cookie_t cookie, xcb_atom_t type, uint32_t length)
    : m_reply(xcb_get_property_reply(c, cookie, nullptr))
{
    // A property that is not set comes back with type None and fails here too. The format needs
    // its own test: sixteen bytes in format 8 have a value_len of 16, which would pass a length of
    // 4.
    if (m_reply && (m_reply->type != type || m_reply->format != 32 || m_reply->value_len < length))
        m_reply.reset();
}

std::span<const uint32_t> Property::values() const
{
    if (!m_reply)
        return {};
    // The span points into the reply, so it must not outlive this Property.
    return {static_cast<const uint32_t *>(xcb_get_property_value(m_reply.get())), m_reply->value_len};
}

bool Property::holds(uint32_t value) const
{
    const std::span<const uint32_t> all = values();
    return std::find(all.begin(), all.end(), value) != all.end();
}

xcb_get_property_cookie_t askSupportingWmWindow(xcb_connection_t *c, const Atoms &a, xcb_window_t window)
{
    return askProperty(c, window, a.supportingWmCheck, XCB_ATOM_WINDOW, 1);
}

std::optional<xcb_window_t> supportingWmWindow(xcb_connection_t *c, xcb_get_property_cookie_t cookie)
{
    const Property property(c, cookie, XCB_ATOM_WINDOW, 1);
    if (!property)
        return std::nullopt;
    // The length of 1 given above guarantees this element.
    return property.values()[0];
}

xcb_get_property_cookie_t askFrameExtents(xcb_connection_t *c, const Atoms &a, xcb_window_t window)
{
    return askProperty(c, window, a.frameExtents, XCB_ATOM_CARDINAL, FrameExtentsLength);
}

std::optional<QMargins> frameExtents(xcb_connection_t *c, xcb_get_property_cookie_t cookie)
{
    // The request reads at most four values and this demands four: three stored values give
    // nothing, five give the first four.
    const Property property(c, cookie, XCB_ATOM_CARDINAL, FrameExtentsLength);
    if (!property)
        return std::nullopt;
    // QMargins takes left, top, right, bottom, so the middle two swap: 3, 3, 30, 3 becomes
    // QMargins(3, 30, 3, 3).
    const std::span<const uint32_t> v = property.values();
    // left, right, top, bottom
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

} // namespace Platform::X11
