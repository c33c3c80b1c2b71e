// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "directoryquery.h"

#include <cerrno>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>

namespace Platform {

namespace {

std::string_view asView(QByteArrayView text) noexcept
{
    return {text.data(), static_cast<std::size_t>(text.size())};
}

bool failed(int result) noexcept { return result < 0; }
bool failed(const void *result) noexcept { return !result; }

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

// The entry at `path` (relative to `directory`), whose own status is `own`. A link
// counts as its target; one that cannot be followed (dangling, looping, or through a
// directory the user may not search) counts as itself.
DirectoryEntry describe(int directory, const char *path, const struct stat &own)
{
    struct stat target {};
    const bool followed = S_ISLNK(own.st_mode) && statAt(directory, path, target, 0);
    const struct stat &status = followed ? target : own;
    if (S_ISDIR(status.st_mode) || status.st_size < 0)
        return {};
    return {static_cast<std::uint64_t>(status.st_size)};
}

} // namespace

NamePattern::NamePattern(QByteArrayView pattern)
{
    // A run of stars matches what one star matches; kept whole, it would cost a step
    // per star for every name listed.
    m_pattern.reserve(pattern.size());
    for (const char c : asView(pattern)) {
        if (c == '*' && m_pattern.endsWith('*'))
            continue;
        m_pattern.append(c);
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
    if (path.isEmpty() || path.contains('\0'))
        return;

    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray last = path.mid(slash + 1);
    if (!NamePattern::hasWildcards(last)) {
        struct stat own {};
        if (statAt(AT_FDCWD, path.constData(), own, AT_SYMLINK_NOFOLLOW))
            m_entry = describe(AT_FDCWD, path.constData(), own);
        return;
    }
    const QByteArray directory = slash < 0 ? QByteArray(".")
        : slash == 0                       ? QByteArray("/")
                                           : path.left(slash);
    findInListing(directory, last);
}

void DirectoryQuery::findInListing(const QByteArray &directory, const QByteArray &patternText)
{
    m_listing.reset(retryInterrupted([&] { return opendir(directory.constData()); }));
    if (!m_listing)
        return;

    const int listed = dirfd(m_listing.get());
    const NamePattern pattern(patternText);
    while (const dirent *record = retryInterrupted([&] { return readdir(m_listing.get()); })) {
        // The record holds the whole name, which may be longer than d_name's declared
        // size (FUSE allows 1024 bytes): its length is the string's, not the array's.
        const char *name = record->d_name;
        if (!pattern.matches(QByteArrayView(name, qstrlen(name))))
            continue;

        struct stat own {};
        if (statAt(listed, name, own, AT_SYMLINK_NOFOLLOW)) {
            m_entry = describe(listed, name, own);
            return;
        }
        // Removed since it was listed: the next entry may still match.
        if (errno != ENOENT)
            return;
    }
}

} // namespace Platform
