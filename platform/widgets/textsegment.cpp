// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "textsegment.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace Platform::TextSegment {

namespace {

// Every walk below moves the finder one boundary a step in one direction and stops at
// either end of the text, so that each ends after at most one step a character.
class Edges
{
public:
    Edges(QTextBoundaryFinder::BoundaryType type, const QString &text)
        : m_finder(type, text)
        , m_length(int(text.size()))
    {}

    // The last edge of an item at or before position, or the start.
    int atOrBefore(int position)
    {
        m_finder.setPosition(position);
        while (m_finder.position() > 0 && !isEdge()) {
            if (m_finder.toPreviousBoundary() < 0)
                return 0;
        }
        return std::max(int(m_finder.position()), 0);
    }

    // The last edge of an item before position, or the start.
    int before(int position)
    {
        m_finder.setPosition(position);
        while (m_finder.toPreviousBoundary() > 0) {
            if (isEdge())
                return int(m_finder.position());
        }
        return 0;
    }

    // The first edge of an item after position, or the end.
    int after(int position)
    {
        m_finder.setPosition(position);
        for (;;) {
            const qsizetype next = m_finder.toNextBoundary();
            if (next < 0 || next >= m_length)
                return m_length;
            if (isEdge())
                return int(next);
        }
    }

private:
    bool isEdge() const
    {
        return m_finder.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem);
    }

    QTextBoundaryFinder m_finder;
    int m_length;
};

std::optional<QTextBoundaryFinder::BoundaryType> finderType(QAccessible::TextBoundaryType boundary)
{
    switch (boundary) {
    case QAccessible::CharBoundary:
        return QTextBoundaryFinder::Grapheme;
    case QAccessible::WordBoundary:
        return QTextBoundaryFinder::Word;
    case QAccessible::SentenceBoundary:
        return QTextBoundaryFinder::Sentence;
    default:
        return std::nullopt;
    }
}

Segment item(QTextBoundaryFinder::BoundaryType type, const QString &text, int offset, Side side)
{
    const int length = int(text.size());
    Edges edges(type, text);
    switch (side) {
    case Side::Before: {
        const int end = edges.atOrBefore(offset);
        return end == 0 ? Segment{} : Segment{edges.before(end), end};
    }
    case Side::At: {
        int start = edges.atOrBefore(offset);
        // Nothing starts at the end: the item there is the one that ends there.
        if (start == length)
            start = edges.before(length);
        return {start, edges.after(start)};
    }
    case Side::After: {
        const int start = edges.after(offset);
        if (start == length)
            return {};
        const int end = edges.after(start);
        return end == start ? Segment{} : Segment{start, end};
    }
    }
    return {};
}

bool inRange(int length, int offset, Side side)
{
    switch (side) {
    case Side::Before:
        return offset > 0 && offset <= length;
    case Side::At:
        return offset >= 0 && offset <= length;
    case Side::After:
        return offset >= 0 && offset < length;
    }
    return false;
}

} // namespace

Segment segment(const QString &text, int offset, QAccessible::TextBoundaryType boundary, Side side)
{
    const int length = int(text.size());
    if (offset == -1)
        offset = length;
    if (length == 0 || !inRange(length, offset, side))
        return {};

    // The text is one line, one paragraph.
    if (boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary
        || boundary == QAccessible::NoBoundary)
        return side == Side::At ? Segment{0, length} : Segment{};
    const auto type = finderType(boundary);
    if (!type || (boundary == QAccessible::CharBoundary && side == Side::At && offset == length))
        return {};
    return item(*type, text, offset, side);
}

} // namespace Platform::TextSegment
