// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QList>
#include <QRect>

namespace Platform {

// Enough of a title bar to take hold of with the pointer.
inline constexpr int MinimumVisibleTitleWidth = 100;
// Taken for the title bar while the window manager has not told its frame.
inline constexpr int AssumedTitleBarHeight = 24;

// Where a window with the outer bounds `outer` can be reached by its user, on screens with
// `availableAreas`, all in the window system's pixels. Bounds within reach come back as
// they are. Otherwise, the way Qt treats a restored geometry: a size larger than all the
// areas together shrinks to them, and a window whose title bar is on no area moves by the
// shortest way until it is. The title bar is on an area when a strip of it lies inside:
// its full height, and MinimumVisibleTitleWidth of its width (all of it when narrower).
// An empty size counts as one pixel. `titleBarHeight` is the frame's top extent, 0 while
// unknown. With no areas, `outer` stays as it is.
QRect withinReach(const QRect &outer, const QList<QRect> &availableAreas, int titleBarHeight);

} // namespace Platform
