// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "reach.h"

#include <algorithm>
#include <limits>

namespace Platform {

namespace {

// Stored bounds may hold any 32-bit values; their ends and distances do not fit in int.
struct Span
{
    qint64 start;
    qint64 length;
};

Span horizontal(const QRect &rect)
{
    return { rect.left(), qint64(rect.right()) - rect.left() + 1 };
}

Span vertical(const QRect &rect)
{
    return { rect.top(), qint64(rect.bottom()) - rect.top() + 1 };
}

// The start nearest to the window's at which `needed` units of its length lie in the area.
qint64 nearestStart(Span window, qint64 needed, Span area)
{
    return std::clamp(window.start, area.start + needed - window.length, area.start + area.length - needed);
}

} // namespace

QRect withinReach(const QRect &outer, const QList<QRect> &availableAreas, int titleBarHeight)
{
    QRect all;
    for (const QRect &area : availableAreas) {
        if (!area.isEmpty())
            all |= area;
    }
    if (all.isEmpty())
        return outer;

    Span x = horizontal(outer);
    x.length = std::clamp<qint64>(x.length, 1, horizontal(all).length);
    Span y = vertical(outer);
    y.length = std::clamp<qint64>(y.length, 1, vertical(all).length);
    const qint64 title = titleBarHeight > 0 ? titleBarHeight : AssumedTitleBarHeight;

    QPoint nearest = outer.topLeft();
    double shortest = std::numeric_limits<double>::infinity();
    for (const QRect &area : availableAreas) {
        if (area.isEmpty())
            continue;
        const Span across = horizontal(area);
        const Span down = vertical(area);
        const qint64 width = std::min({ x.length, qint64(MinimumVisibleTitleWidth), across.length });
        const qint64 height = std::min(title, down.length);
        const qint64 left = nearestStart(x, width, across);
        const qint64 top = nearestStart({ y.start, height }, height, down);
        const double dx = double(left - x.start);
        const double dy = double(top - y.start);
        if (dx * dx + dy * dy < shortest) {
            shortest = dx * dx + dy * dy;
            nearest = QPoint(int(left), int(top));
        }
    }
    return QRect(nearest, QSize(int(x.length), int(y.length)));
}

} // namespace Platform
