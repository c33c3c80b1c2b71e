// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QMargins>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>

#include "atoms.h"

// Replies from the X server, and the properties the requests read, each checked as Qt's
// xcb code checks them.
namespace Platform::X11 {

struct FreeDeleter
{
    void operator()(void *p) const noexcept { std::free(p); }
};
// xcb hands its replies over in memory of malloc's.
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_window_t rootWindow(xcb_connection_t *c);

// Asks for up to `length` 32-bit values of `property` on `window`, of `type`.
xcb_get_property_cookie_t askProperty(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                      uint32_t length);

// The answer to askProperty(): it has values only where it is of the type asked for, in 32
// bits, and holds at least `length` of them; a window manager's property of another shape
// is one it does not have.
class Property
{
public:
    Property(xcb_connection_t *c, xcb_get_property_cookie_t cookie, xcb_atom_t type, uint32_t length = 0);

    explicit operator bool() const { return bool(m_reply); }
    std::span<const uint32_t> values() const;
    bool holds(uint32_t value) const;

private:
    Reply<xcb_get_property_reply_t> m_reply;
};

// _NET_SUPPORTING_WM_CHECK: the window it names.
xcb_get_property_cookie_t askSupportingWmWindow(xcb_connection_t *c, const Atoms &a, xcb_window_t window);
std::optional<xcb_window_t> supportingWmWindow(xcb_connection_t *c, xcb_get_property_cookie_t cookie);

// _NET_FRAME_EXTENTS, as margins.
xcb_get_property_cookie_t askFrameExtents(xcb_connection_t *c, const Atoms &a, xcb_window_t window);
std::optional<QMargins> frameExtents(xcb_connection_t *c, xcb_get_property_cookie_t cookie);

} // namespace Platform::X11
