// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "directoryquery.h"

#include <QByteArrayView>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

#include "linkrule.h"
#include "namepattern.h"

namespace Platform {

namespace {

bool failed(int result) noexcept
{
    return result < 0;
}
bool failed(const void *result) noexcept
{
    return !result;
}

// FUSE and network file systems hand an interruption by a signal back as EINTR instead
// of restarting the call, and readdir passes it on as if the listing had failed.
template <typename Call>
auto retryInterrupted(Call call)
{
    for (;;) {
        errno = 0;
        const auto result = call();
        if (!failed(result) || errno != EINTR)
            return result;
    }
}

bool statAt(int directory, const char *path, struct stat &status, int flags)
{
    return retryInterrupted([&] { return fstatat(directory, path, &status, flags); }) == 0;
}

// The status of the entry at `path` itself, not of what a link there points to.
bool ownStatusAt(int directory, const char *path, struct stat &own)
{
    return statAt(directory, path, own, AT_SYMLINK_NOFOLLOW);
}

// Whether the link at `path` (relative to `directory`), whose own status is `link`, may be
// followed: the kernel's rule for links in shared directories, applied whatever its setting.
bool mayFollow(int directory, const char *path, const struct stat &link)
{
    const char *slash = std::strrchr(path, '/');
    const std::string parent = !slash ? std::string(".") : slash == path ? std::string("/") : std::string(path, slash);
    struct stat status = {};
    return statAt(directory, parent.c_str(), status, 0) && mayFollowLink(status, link);
}

// The entry at `path` (relative to `directory`), whose own status is `own`. A link
// counts as its target; one that cannot be followed (dangling, looping, through a
// directory the user may not search, or not to be followed where it lies) counts as itself.
DirectoryEntry describe(int directory, const char *path, const struct stat &own)
{
    struct stat target = {};
    const bool followed = S_ISLNK(own.st_mode) && mayFollow(directory, path, own) && statAt(directory, path, target, 0);
    const struct stat &status = followed ? target : own;
    if (S_ISDIR(status.st_mode) || status.st_size < 0)
        return {};
    return {static_cast<std::uint64_t>(status.st_size)};
}

// A directory's rule for letter case, as far as the listing has needed it. Where an
// entry matches as it is, or not even with case folded, both rules agree; only an entry
// that matches with case folded alone needs it, and the first such entry asks.
enum class CaseRule {
    Unasked,
    Sensitive,
    Insensitive,
    // The pattern's spelling of the entry names a file of another inode number: a second
    // file, or the same one on a FUSE file system that numbers each name it is asked
    // for (libfuse's high-level interface without use_ino). Only a second file is
    // listed under that name.
    Unproven,
};

// What the pattern's spelling of an entry whose own status is `own` names: nothing (or
// nothing that can be looked at), the entry itself, or a file of another number.
CaseRule ruleOfSpelling(int directory, const QByteArray &spelling, const struct stat &own)
{
    struct stat spelt = {};
    if (!ownStatusAt(directory, spelling.constData(), spelt))
        return CaseRule::Sensitive;
    if (spelt.st_dev == own.st_dev && spelt.st_ino == own.st_ino)
        return CaseRule::Insensitive;
    return CaseRule::Unproven;
}

// The entry `name` of `directory`; nothing, with errno set, where it cannot be looked at.
std::optional<DirectoryEntry> entryAt(int directory, const char *name)
{
    struct stat own = {};
    if (!ownStatusAt(directory, name, own))
        return std::nullopt;
    return describe(directory, name, own);
}

// The search of one listing for its first match, entry by entry, under the directory's
// rule for letter case as far as it has been asked.
class FirstMatch
{
public:
    FirstMatch(int directory, const QByteArray &pattern)
        : m_directory(directory)
        , m_pattern(pattern)
        // Without a character that has case, both rules match the same names.
        , m_rule(m_pattern.foldsCase() ? CaseRule::Unasked : CaseRule::Sensitive)
    {}

    // Takes the next entry of the listing; whether the search ends with it, its result
    // then in entry().
    bool endsAt(const char *name)
    {
        // The record holds the whole name, which may be longer than d_name's declared
        // size (FUSE allows 1024 bytes): its length is the string's, not the array's.
        const QByteArrayView nameView(name, qstrlen(name));
        const bool exact = m_pattern.matches(nameView);
        if (!exact && !(foldedMatchesCount() && m_pattern.matchesIgnoringCase(nameView)))
            return false;
        if (m_rule == CaseRule::Unproven)
            return endsWhileUnproven(name, nameView);
        return endsAtMatch(name, nameView, exact);
    }

    const std::optional<DirectoryEntry> &entry() const noexcept { return m_entry; }

    // The result where the listing ends without a match that ends the search: the
    // directory listed no entry under the spelling, so the file system took it for the
    // folded match's own name. A listing cut short by an error proves nothing.
    std::optional<DirectoryEntry> atEnd(bool listedWhole) const
    {
        return m_rule == CaseRule::Unproven && listedWhole ? m_folded : std::nullopt;
    }

private:
    bool foldedMatchesCount() const noexcept { return m_rule == CaseRule::Unasked || m_rule == CaseRule::Insensitive; }

    // A match under a rule that is known, or that this match asks for. Where the entry
    // cannot be looked at, the search ends without a result, unless it was removed since
    // it was listed: the next entry may still match.
    bool endsAtMatch(const char *name, QByteArrayView nameView, bool exact)
    {
        struct stat own = {};
        if (!ownStatusAt(m_directory, name, own))
            return errno != ENOENT;
        if (!exact && m_rule == CaseRule::Unasked) {
            m_spelling = m_pattern.spelling(nameView);
            m_rule = ruleOfSpelling(m_directory, m_spelling, own);
        }
        if (m_rule == CaseRule::Unproven) {
            m_folded = describe(m_directory, name, own);
            return false;
        }
        // The spelling names no file: the directory's lookup counts case.
        if (!exact && m_rule == CaseRule::Sensitive)
            return false;
        m_entry = describe(m_directory, name, own);
        return true;
    }

    // While the rule is unproven, only exact matches count: the first one after the folded
    // match is kept, and one under the pattern's spelling settles the rule.
    bool endsWhileUnproven(const char *name, QByteArrayView nameView)
    {
        if (nameView == m_spelling) {
            // A second file: the folded match was none, and the first exact match
            // after it, this one at the latest, is the directory's first match.
            m_entry = m_exactAfter ? m_exactAfter : entryAt(m_directory, name);
            return true;
        }
        if (!m_exactAfter)
            m_exactAfter = entryAt(m_directory, name);
        return false;
    }

    const int m_directory;
    const NamePattern m_pattern;
    CaseRule m_rule;
    // While the rule is unproven: the entry that matched with case folded, its spelling
    // by the pattern, and the first entry after it that matches as it is.
    std::optional<DirectoryEntry> m_folded;
    QByteArray m_spelling;
    std::optional<DirectoryEntry> m_exactAfter;
    std::optional<DirectoryEntry> m_entry;
};

} // namespace

DirectoryQuery::DirectoryQuery(const QByteArray &path)
{
    // The system's calls take C strings: a name with a NUL in it names no file.
    if (path.isEmpty() || path.contains('\0'))
        return;

    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray last = path.mid(slash + 1);
    if (!NamePattern::hasWildcards(last)) {
        m_entry = entryAt(AT_FDCWD, path.constData());
        return;
    }
    const QByteArray directory = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    findInListing(directory, last);
}

void DirectoryQuery::findInListing(const QByteArray &directory, const QByteArray &patternText)
{
    m_listing.reset(retryInterrupted([&] { return opendir(directory.constData()); }));
    if (!m_listing)
        return;

    FirstMatch search(dirfd(m_listing.get()), patternText);
    while (const dirent *record = retryInterrupted([&] { return readdir(m_listing.get()); })) {
        if (search.endsAt(record->d_name)) {
            m_entry = search.entry();
            return;
        }
    }
    // errno is cleared before each readdir, which sets it only where the listing fails.
    m_entry = search.atEnd(errno == 0);
}

} // namespace Platform
