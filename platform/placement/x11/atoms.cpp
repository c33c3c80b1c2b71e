// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "atoms.h"

#include <xcb/xcb.h>

#include <array>
#include <cstring>
#include <iterator>

#include "properties.h"

namespace Platform::X11 {

namespace {

// Pairs each name with the Atoms member that receives its atom. internAtoms() walks the rows twice
// in the same order, so a row's index ties its request to its reply; a member without a row here
// stays 0.
constexpr struct
{
    const char *name;
    uint32_t Atoms::*atom;
} AtomTable[] = {
    {"_NET_SUPPORTING_WM_CHECK", &Atoms::supportingWmCheck},
    {"_NET_SUPPORTED", &Atoms::supported},
    {"_NET_VIRTUAL_ROOTS", &Atoms::virtualRoots},
    {"_NET_REQUEST_FRAME_EXTENTS", &Atoms::requestFrameExtents},
    {"_NET_FRAME_EXTENTS", &Atoms::frameExtents},
    {"_NET_WM_WINDOW_TYPE", &Atoms::windowType},
    {"_NET_WM_WINDOW_TYPE_NORMAL", &Atoms::windowTypeNormal},
    {"_MOTIF_WM_HINTS", &Atoms::motifHints},
    {"_NET_WM_STATE", &Atoms::wmState},
    {"_NET_WM_STATE_MAXIMIZED_VERT", &Atoms::wmStateMaximizedVert},
    {"_NET_WM_STATE_MAXIMIZED_HORZ", &Atoms::wmStateMaximizedHorz},
    {"_NET_WM_STATE_SHADED", &Atoms::wmStateShaded},
    {"_NET_WM_STATE_FULLSCREEN", &Atoms::wmStateFullscreen},
};

} // namespace

Atoms internAtoms(xcb_connection_t *c)
{
    std::array<xcb_intern_atom_cookie_t, std::size(AtomTable)> cookies;
    // Every request goes out before the first reply is awaited; waiting inside this loop would
    // cost a round trip per name. With false, the server creates a name it does not know yet.
    for (size_t i = 0; i < cookies.size(); ++i)
        cookies[i] = xcb_intern_atom(c, false, uint16_t(std::strlen(AtomTable[i].name)), AtomTable[i].name);
    Atoms atoms;
    for (size_t i = 0; i < cookies.size(); ++i) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
        // Without a reply, the member is set to XCB_ATOM_NONE.
        atoms.*AtomTable[i].atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    return atoms;
}

} // namespace Platform::X11
