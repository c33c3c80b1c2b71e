// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <cstdint>

typedef struct xcb_connection_t xcb_connection_t;

namespace Platform::X11 {

// The names the requests use, interned once per question or window.
struct Atoms
{
    uint32_t supportingWmCheck = 0;
    uint32_t supported = 0;
    uint32_t virtualRoots = 0;
    uint32_t requestFrameExtents = 0;
    uint32_t frameExtents = 0;
    uint32_t windowType = 0;
    uint32_t windowTypeNormal = 0;
    uint32_t motifHints = 0;
    uint32_t wmState = 0;
    uint32_t wmStateMaximizedVert = 0;
    uint32_t wmStateMaximizedHorz = 0;
    uint32_t wmStateShaded = 0;
    uint32_t wmStateFullscreen = 0;
};

// Every one of them, in one round trip.
Atoms internAtoms(xcb_connection_t *c);

} // namespace Platform::X11
