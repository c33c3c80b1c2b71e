// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "directoryquery.h"

#include <QChar>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>

#include "linkrule.h"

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

bool isValidUtf8(std::string_view text) noexcept
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = characterLength(text, at);
        if (length == 1 && static_cast<unsigned char>(text[at]) >= 0x80)
            return false;
        at += length;
    }
    return true;
}

// The code point of the well-formed sequence of `length` bytes at `at`.
char32_t decode(std::string_view text, std::size_t at, std::size_t length) noexcept
{
    static constexpr unsigned char LeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t code = static_cast<unsigned char>(text[at]) & LeadBits[length];
    for (std::size_t i = 1; i < length; ++i)
        code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return code;
}

// Whether another character can fold to the same one. Every character that folding
// changes or lands on has a case mapping or is a cased letter (ß, which ẞ folds to, has
// no simple mapping of its own).
bool hasCase(char32_t c) noexcept
{
    return QChar::toCaseFolded(c) != c || QChar::toUpper(c) != c || QChar::toLower(c) != c
        || QChar::toTitleCase(c) != c || QChar::isLower(c) || QChar::isUpper(c) || QChar::isTitleCase(c);
}

struct SameBytes
{
    bool operator()(std::string_view patternCharacter, std::string_view nameCharacter) const noexcept
    {
        return patternCharacter == nameCharacter;
    }
};

// A byte outside any valid sequence is the same only as itself.
struct SameFolded
{
    static bool isCharacter(std::string_view character) noexcept
    {
        return character.size() > 1 || static_cast<unsigned char>(character[0]) < 0x80;
    }

    bool operator()(std::string_view patternCharacter, std::string_view nameCharacter) const noexcept
    {
        if (patternCharacter == nameCharacter)
            return true;
        return isCharacter(patternCharacter) && isCharacter(nameCharacter)
            && QChar::toCaseFolded(decode(patternCharacter, 0, patternCharacter.size()))
            == QChar::toCaseFolded(decode(nameCharacter, 0, nameCharacter.size()));
    }
};

// Where the matcher writes what it matched: nowhere, or into the pattern's spelling,
// which goes back to the latest star whenever the matcher does.
struct Unspelled
{
    void append(std::string_view) noexcept {}
    void markStar() noexcept {}
    void backToStar() noexcept {}
};

struct Spelled
{
    QByteArray text;
    qsizetype star = 0;

    void append(std::string_view piece) { text.append(piece.data(), qsizetype(piece.size())); }
    void markStar() noexcept { star = text.size(); }
    void backToStar() { text.truncate(star); }
};

// Greedy matching that, on a mismatch, only ever returns to the latest star: a
// later star can absorb whatever an earlier one would have, so no other choice
// needs revisiting.
template <typename Same, typename Spelling>
bool matchPattern(std::string_view pattern, std::string_view name, Same same, Spelling &spelling)
{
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
                spelling.markStar();
                continue;
            }
            const std::size_t nameLength = characterLength(name, n);
            if (pattern[p] == '?') {
                spelling.append(name.substr(n, nameLength));
                n += nameLength;
                ++p;
                continue;
            }
            const std::size_t length = characterLength(pattern, p);
            if (same(pattern.substr(p, length), name.substr(n, nameLength))) {
                spelling.append(pattern.substr(p, length));
                p += length;
                n += nameLength;
                continue;
            }
        }
        if (afterStar == NoStar)
            return false;
        const std::size_t absorbed = characterLength(name, starMatchEnd);
        spelling.backToStar();
        spelling.append(name.substr(starMatchEnd, absorbed));
        spelling.markStar();
        starMatchEnd += absorbed;
        n = starMatchEnd;
        p = afterStar;
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Whether the link at `path` (relative to `directory`), whose own status is `link`, may be
// followed: the kernel's rule for links in shared directories, applied whatever its setting.
bool mayFollow(int directory, const char *path, const struct stat &link)
{
    const char *slash = std::strrchr(path, '/');
    const std::string parent = !slash ? std::string(".") : slash == path ? std::string("/") : std::string(path, slash);
    struct stat status {};
    return statAt(directory, parent.c_str(), status, 0) && mayFollowLink(status, link);
}

// The entry at `path` (relative to `directory`), whose own status is `own`. A link
// counts as its target; one that cannot be followed (dangling, looping, through a
// directory the user may not search, or not to be followed where it lies) counts as itself.
DirectoryEntry describe(int directory, const char *path, const struct stat &own)
{
    struct stat target {};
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
    struct stat spelt {};
    if (!statAt(directory, spelling.constData(), spelt, AT_SYMLINK_NOFOLLOW))
        return CaseRule::Sensitive;
    if (spelt.st_dev == own.st_dev && spelt.st_ino == own.st_ino)
        return CaseRule::Insensitive;
    return CaseRule::Unproven;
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

    const std::string_view text = asView(m_pattern);
    if (!isValidUtf8(text))
        return;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = characterLength(text, at);
        if (text[at] != '*')
            ++m_minimumCharacters;
        m_foldsCase = m_foldsCase || hasCase(decode(text, at, length));
        at += length;
    }
}

bool NamePattern::hasWildcards(QByteArrayView text) noexcept
{
    return asView(text).find_first_of("*?") != std::string_view::npos;
}

bool NamePattern::matches(QByteArrayView name) const noexcept
{
    if (name.size() < m_minimumLength)
        return false;
    Unspelled nowhere;
    return matchPattern(asView(m_pattern), asView(name), SameBytes(), nowhere);
}

// A name is checked for valid UTF-8 only once it matches with case folded, which few
// of a listing's names do.
bool NamePattern::matchesIgnoringCase(QByteArrayView name) const noexcept
{
    if (!m_foldsCase)
        return matches(name);
    if (name.size() < m_minimumCharacters)
        return false;
    Unspelled nowhere;
    if (!matchPattern(asView(m_pattern), asView(name), SameFolded(), nowhere))
        return false;
    return isValidUtf8(asView(name)) || matches(name);
}

QByteArray NamePattern::spelling(QByteArrayView name) const
{
    if (!m_foldsCase || !isValidUtf8(asView(name)))
        return matches(name) ? name.toByteArray() : QByteArray();
    Spelled spelled;
    spelled.text.reserve(name.size());
    if (!matchPattern(asView(m_pattern), asView(name), SameFolded(), spelled))
        return {};
    return spelled.text;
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
    // Without a character that has case, both rules match the same names.
    CaseRule rule = pattern.foldsCase() ? CaseRule::Unasked : CaseRule::Sensitive;
    // While the rule is unproven: the entry that matched with case folded, its spelling
    // by the pattern, and the first entry after it that matches as it is.
    std::optional<DirectoryEntry> folded;
    std::optional<DirectoryEntry> exactAfter;
    QByteArray spelling;

    // The entry's status, or nothing with errno set.
    const auto look = [&](const char *name) -> std::optional<DirectoryEntry> {
        struct stat own {};
        if (!statAt(listed, name, own, AT_SYMLINK_NOFOLLOW))
            return std::nullopt;
        return describe(listed, name, own);
    };

    while (const dirent *record = retryInterrupted([&] { return readdir(m_listing.get()); })) {
        // The record holds the whole name, which may be longer than d_name's declared
        // size (FUSE allows 1024 bytes): its length is the string's, not the array's.
        const char *name = record->d_name;
        const QByteArrayView nameView(name, qstrlen(name));
        const bool exact = pattern.matches(nameView);
        const bool mayFold = rule == CaseRule::Unasked || rule == CaseRule::Insensitive;
        if (!exact && !(mayFold && pattern.matchesIgnoringCase(nameView)))
            continue;

        if (rule == CaseRule::Unproven) {
            if (nameView == spelling) {
                // A second file: the folded match was none, and the first exact match
                // after it, this one at the latest, is the directory's first match.
                m_entry = exactAfter ? exactAfter : look(name);
                return;
            }
            if (!exactAfter)
                exactAfter = look(name);
            continue;
        }

        struct stat own {};
        if (!statAt(listed, name, own, AT_SYMLINK_NOFOLLOW)) {
            // Removed since it was listed: the next entry may still match.
            if (errno != ENOENT)
                return;
            continue;
        }
        if (!exact && rule == CaseRule::Unasked) {
            spelling = pattern.spelling(nameView);
            rule = ruleOfSpelling(listed, spelling, own);
            if (rule == CaseRule::Sensitive)
                continue;
        }
        if (rule == CaseRule::Unproven) {
            folded = describe(listed, name, own);
            continue;
        }
        m_entry = describe(listed, name, own);
        return;
    }
    // The directory listed no entry under the spelling, so the file system took it for
    // the folded match's own name; a listing cut short by an error proves nothing.
    if (rule == CaseRule::Unproven && errno == 0)
        m_entry = folded;
}

} // namespace Platform
