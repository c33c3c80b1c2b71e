// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <memory>
#include <optional>

#include <dirent.h>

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

struct DirectoryEntry
{
    // The entry's length in bytes; 0 for a directory. A link counts as what it points
    // to, or as itself when that cannot be reached.
    std::uint64_t size = 0;
};

// One directory query: finds the first entry that matches `path`, whose last component
// may hold the wildcards "*" and "?" (a directory component never does: its wildcards
// are ordinary characters). Without wildcards the name is looked up directly and no
// directory is read. With them, the directory is listed in the order the file system
// keeps, and the listing stops at the first match. Letter case counts as the
// directory's own lookup counts it: an entry that matches only with case folded is a
// match where the pattern's spelling of its name looks up that same entry, which the
// first such entry asks, once. No entry is ever opened, so FIFOs
// and devices cannot block the query. A failure leaves it without an entry (only a
// failed allocation throws); the query holds the listed directory until it is destroyed.
class DirectoryQuery
{
public:
    explicit DirectoryQuery(const QByteArray &path);

    const std::optional<DirectoryEntry> &entry() const noexcept { return m_entry; }

private:
    void findInListing(const QByteArray &directory, const QByteArray &patternText);

    struct CloseListing
    {
        void operator()(DIR *listing) const noexcept { closedir(listing); }
    };
    std::unique_ptr<DIR, CloseListing> m_listing;
    std::optional<DirectoryEntry> m_entry;
};

} // namespace Platform
