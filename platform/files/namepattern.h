// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace Platform {

// A name pattern of the directory query: "*" matches any run of characters, the empty
// run included, "?" exactly one character (a UTF-8 code point, or a single byte that is
// not part of a valid sequence). Every other character stands for itself. A run of
// stars is one star, so matching takes time proportional to name length times the
// pattern's other characters at worst, never exponential.
class NamePattern
{
public:
    explicit NamePattern(QByteArrayView pattern);

    // Letter case included, byte for byte.
    bool matches(QByteArrayView name) const noexcept;

    // With the letters of both folded by Unicode simple case folding. A name or pattern
    // that is not valid UTF-8 folds nothing and matches only as it is.
    bool matchesIgnoringCase(QByteArrayView name) const noexcept;

    // Whether folding case can make a name match that does not match as it is: the
    // pattern is valid UTF-8 and holds a character that has case.
    bool foldsCase() const noexcept { return m_foldsCase; }

    // `name` as the pattern spells it: what the pattern's characters matched, written as
    // the pattern writes them, and what its wildcards matched as the name has it ("*.TXT"
    // spells "notes.txt" as "notes.TXT"). Empty when the name does not match even with
    // case folded.
    QByteArray spelling(QByteArrayView name) const;

    // Whether the text holds a wildcard at all, so that a lookup can skip the listing.
    static bool hasWildcards(QByteArrayView text) noexcept;

private:
    QByteArray m_pattern;
    // The shortest name that can match, in bytes and in characters: everything but the
    // stars. Folding can change a character's length in bytes, never their number.
    qsizetype m_minimumLength = 0;
    qsizetype m_minimumCharacters = 0;
    bool m_foldsCase = false;
};

} // namespace Platform
