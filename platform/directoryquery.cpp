#include "directoryquery.h"

#include <array>
#include <cerrno>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// How much of the listing one getdents64 call hands over. The kernel's time grows with
// the amount, and the first match often comes early, so the first batch is small; the
// rest come in batches twice the C library's readdir buffer, so a full listing takes
// fewer calls than readdir would.
constexpr std::size_t FirstBatchSize = 4 * 1024;
constexpr std::size_t BatchSize = 64 * 1024;

std::string_view asView(QByteArrayView text) noexcept
{
    return {text.data(), static_cast<std::size_t>(text.size())};
}

// The length of the character that begins at `at`: a well-formed UTF-8 sequence
// (no overlong forms, no surrogates, nothing past U+10FFFF), or else a single byte.
std::size_t characterLength(std::string_view text, std::size_t at) noexcept
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;

    std::size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            secondLow = 0xA0;
        else if (lead == 0xED)
            secondHigh = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            secondLow = 0x90;
        else if (lead == 0xF4)
            secondHigh = 0x8F;
    } else {
        return 1;
    }

    if (at + length > text.size())
        return 1;
    if (byte(at + 1) < secondLow || byte(at + 1) > secondHigh)
        return 1;
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 1;
    }
    return length;
}

DirectoryEntry entryFrom(QByteArrayView name, const struct stat &status, EntryKind kind)
{
    DirectoryEntry entry;
    entry.name = name.toByteArray();
    entry.kind = kind;
    entry.size = kind == EntryKind::Directory || status.st_size < 0
        ? 0
        : static_cast<std::uint64_t>(status.st_size);
    return entry;
}

EntryKind kindOf(const struct stat &status) noexcept
{
    if (S_ISREG(status.st_mode))
        return EntryKind::File;
    if (S_ISDIR(status.st_mode))
        return EntryKind::Directory;
    return EntryKind::Other;
}

// Describes the entry at `path` (relative to `directory`), named `name`, whose own
// (unfollowed) status is `own`.
// A link counts as its target; a link whose target does not exist counts as itself.
// Any other failure to follow a link (a loop, a denied path) leaves the entry without
// a size: nothing is returned and `error` holds the cause.
std::optional<DirectoryEntry> describe(int directory, const char *path, QByteArrayView name,
                                       const struct stat &own, int &error)
{
    if (!S_ISLNK(own.st_mode))
        return entryFrom(name, own, kindOf(own));

    struct stat target {};
    if (fstatat(directory, path, &target, 0) == 0)
        return entryFrom(name, target, kindOf(target));
    if (errno == ENOENT || errno == ENOTDIR)
        return entryFrom(name, own, EntryKind::DanglingLink);
    error = errno;
    return std::nullopt;
}

} // namespace

NamePattern::NamePattern(QByteArrayView pattern)
    : m_pattern(pattern.toByteArray())
{
    for (const char c : asView(pattern)) {
        if (c != '*')
            ++m_minimumLength;
    }
}

bool NamePattern::hasWildcards(QByteArrayView text) noexcept
{
    return asView(text).find_first_of("*?") != std::string_view::npos;
}

// Greedy matching that, on a mismatch, only ever returns to the latest star: a
// later star can absorb whatever an earlier one would have, so no other choice
// needs revisiting.
bool NamePattern::matches(QByteArrayView nameView) const noexcept
{
    const std::string_view name = asView(nameView);
    const std::string_view pattern = asView(m_pattern);
    if (static_cast<qsizetype>(name.size()) < m_minimumLength)
        return false;

    constexpr std::size_t NoStar = std::string_view::npos;
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t afterStar = NoStar;
    std::size_t starMatchEnd = 0;
    while (n < name.size()) {
        if (p < pattern.size()) {
            if (pattern[p] == '*') {
                afterStar = ++p;
                starMatchEnd = n;
                continue;
            }
            if (pattern[p] == '?') {
                n += characterLength(name, n);
                ++p;
                continue;
            }
            const std::size_t length = characterLength(pattern, p);
            if (characterLength(name, n) == length
                && name.substr(n, length) == pattern.substr(p, length)) {
                p += length;
                n += length;
                continue;
            }
        }
        if (afterStar == NoStar)
            return false;
        starMatchEnd += characterLength(name, starMatchEnd);
        n = starMatchEnd;
        p = afterStar;
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

DirectoryQuery::DirectoryQuery(const QByteArray &path)
{
    // The system's calls take C strings: a name with a NUL in it names no file.
    if (path.isEmpty() || path.contains('\0')) {
        m_error = path.isEmpty() ? ENOENT : EINVAL;
        return;
    }

    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray last = path.mid(slash + 1);
    if (!NamePattern::hasWildcards(last)) {
        findExact(path, last);
        return;
    }
    const QByteArray directory = slash < 0 ? QByteArray(".")
        : slash == 0                       ? QByteArray("/")
                                           : path.left(slash);
    findInListing(directory, last);
}

DirectoryQuery::~DirectoryQuery()
{
    if (m_directory >= 0)
        close(m_directory);
}

void DirectoryQuery::findExact(const QByteArray &path, const QByteArray &name)
{
    struct stat own {};
    if (fstatat(AT_FDCWD, path.constData(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
        m_error = errno;
        return;
    }
    m_entry = describe(AT_FDCWD, path.constData(), name, own, m_error);
}

void DirectoryQuery::findInListing(const QByteArray &directory, const QByteArray &patternText)
{
    m_directory = open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_directory < 0) {
        m_error = errno;
        return;
    }

    const NamePattern pattern(patternText);
    alignas(struct dirent64) std::array<char, BatchSize> buffer;
    for (std::size_t batch = FirstBatchSize;; batch = BatchSize) {
        const ssize_t filled = getdents64(m_directory, buffer.data(), batch);
        if (filled <= 0) {
            m_error = filled == 0 ? ENOENT : errno;
            return;
        }
        for (ssize_t offset = 0; offset < filled;) {
            const auto *record = reinterpret_cast<const struct dirent64 *>(buffer.data() + offset);
            offset += record->d_reclen;
            const QByteArrayView name(record->d_name);
            if (!pattern.matches(name))
                continue;

            struct stat own {};
            if (fstatat(m_directory, record->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) {
                // Removed since it was listed: the next entry may still match.
                if (errno == ENOENT)
                    continue;
                m_error = errno;
                return;
            }
            int unsized = 0;
            if (auto entry = describe(m_directory, record->d_name, name, own, unsized)) {
                m_entry = std::move(entry);
                return;
            }
            // A link that cannot be followed has no size to show; look further.
        }
    }
}

} // namespace Platform
