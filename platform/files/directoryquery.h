// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>

#include <dirent.h>

namespace Platform {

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
