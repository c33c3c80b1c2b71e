// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QAccessible>
#include <QString>

namespace Platform::TextSegment {

// Where the asked segment lies from the one that holds the offset.
enum class Side { Before, At, After };

// A segment of a text as an accessibility client asks for it; {-1, -1} when there is none.
struct Segment
{
    int start = -1;
    int end = -1;

    friend bool operator==(const Segment &, const Segment &) = default;
};

// The character, word, sentence or line before, at or after offset in a one-line text,
// offset -1 meaning the end: the answers of Qt's own text interface, in bounded steps. At
// the end of the text the word or sentence there is the last one, as a word ends there;
// before the first item there is none.
Segment segment(const QString &text, int offset, QAccessible::TextBoundaryType boundary, Side side);

} // namespace Platform::TextSegment
