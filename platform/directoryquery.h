#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

namespace Platform {

// A name pattern of the directory query: "*" matches any run of characters, the empty
// run included, "?" exactly one character (a UTF-8 code point, or a single byte that is
// not part of a valid sequence). Every other character stands for itself, letter case
// included. Matching takes time proportional to name length times pattern length at
// worst, never exponential.
class NamePattern
{
public:
    explicit NamePattern(QByteArrayView pattern);

    bool matches(QByteArrayView name) const noexcept;

    // Whether the text holds a wildcard at all, so that a lookup can skip the listing.
    static bool hasWildcards(QByteArrayView text) noexcept;

private:
    QByteArray m_pattern;
    // The shortest name that can match, in bytes: everything but the stars.
    qsizetype m_minimumLength = 0;
};

enum class EntryKind {
    File,
    Directory,
    // A symbolic link whose target does not exist.
    DanglingLink,
    // FIFOs, sockets, devices.
    Other,
};

struct DirectoryEntry
{
    QByteArray name;
    // The entry's length in bytes; 0 for a directory. A link counts as what it points to.
    std::uint64_t size = 0;
    EntryKind kind = EntryKind::File;
};

// One directory query: finds the first entry that matches `path`, whose last component
// may hold the wildcards "*" and "?" (a directory component never does: its wildcards
// are ordinary characters). Without wildcards the name is looked up directly and no
// directory is read. With them, the directory is listed in the order the file system
// keeps, and the listing stops at the first match. No entry is ever opened, so FIFOs
// and devices cannot block the query. Failures are reported, not raised (only a failed
// allocation throws); the query holds the listed directory until it is destroyed.
class DirectoryQuery
{
public:
    explicit DirectoryQuery(const QByteArray &path);
    ~DirectoryQuery();

    DirectoryQuery(const DirectoryQuery &) = delete;
    DirectoryQuery &operator=(const DirectoryQuery &) = delete;

    const std::optional<DirectoryEntry> &entry() const noexcept { return m_entry; }
    // The errno of a failed query; ENOENT when nothing matched, 0 after a match.
    int error() const noexcept { return m_error; }

private:
    void findExact(const QByteArray &path, const QByteArray &name);
    void findInListing(const QByteArray &directory, const QByteArray &patternText);

    int m_directory = -1;
    std::optional<DirectoryEntry> m_entry;
    int m_error = 0;
};

} // namespace Platform
