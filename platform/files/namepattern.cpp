// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "namepattern.h"

#include <cstddef>
#include <string_view>

#include "casefold.h"
#include "utf8.h"

namespace Platform {

namespace {

std::string_view asView(QByteArrayView text) noexcept
{
    return {text.data(), static_cast<std::size_t>(text.size())};
}

struct SameBytes
{
    bool operator()(std::string_view patternCharacter, std::string_view nameCharacter) const noexcept
    {
        return patternCharacter == nameCharacter;
    }
};

struct SameFolded
{
    bool operator()(std::string_view patternCharacter, std::string_view nameCharacter) const noexcept
    {
        return sameFolded(patternCharacter, nameCharacter);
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

// Where the matcher stands: at the next character of the pattern and of the name, with
// the latest star's place in the pattern and the end of what it has absorbed of the name.
struct Position
{
    static constexpr std::size_t NoStar = std::string_view::npos;

    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t afterStar = NoStar;
    std::size_t starMatchEnd = 0;
};

// Takes the pattern's next character: a star, which absorbs nothing yet, or one that
// matches the name's next character. Whether it did.
template <typename Same, typename Spelling>
bool advance(std::string_view pattern, std::string_view name, Same same, Spelling &spelling, Position &at)
{
    if (at.p >= pattern.size())
        return false;
    if (pattern[at.p] == '*') {
        at.afterStar = ++at.p;
        at.starMatchEnd = at.n;
        spelling.markStar();
        return true;
    }
    const std::size_t nameLength = Utf8::characterLength(name, at.n);
    if (pattern[at.p] == '?') {
        spelling.append(name.substr(at.n, nameLength));
        at.n += nameLength;
        ++at.p;
        return true;
    }
    const std::size_t length = Utf8::characterLength(pattern, at.p);
    if (!same(pattern.substr(at.p, length), name.substr(at.n, nameLength)))
        return false;
    spelling.append(pattern.substr(at.p, length));
    at.p += length;
    at.n += nameLength;
    return true;
}

// After a mismatch, the latest star absorbs one character more and matching goes on
// after it; false where there is no star to go back to.
template <typename Spelling>
bool backToStar(std::string_view name, Spelling &spelling, Position &at)
{
    if (at.afterStar == Position::NoStar)
        return false;
    const std::size_t absorbed = Utf8::characterLength(name, at.starMatchEnd);
    spelling.backToStar();
    spelling.append(name.substr(at.starMatchEnd, absorbed));
    spelling.markStar();
    at.starMatchEnd += absorbed;
    at.n = at.starMatchEnd;
    at.p = at.afterStar;
    return true;
}

// Greedy matching that, on a mismatch, only ever returns to the latest star: a
// later star can absorb whatever an earlier one would have, so no other choice
// needs revisiting.
template <typename Same, typename Spelling>
bool matchPattern(std::string_view pattern, std::string_view name, Same same, Spelling &spelling)
{
    Position at;
    while (at.n < name.size()) {
        if (!advance(pattern, name, same, spelling, at) && !backToStar(name, spelling, at))
            return false;
    }
    while (at.p < pattern.size() && pattern[at.p] == '*')
        ++at.p;
    return at.p == pattern.size();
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
    if (!Utf8::isValid(text))
        return;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8::characterLength(text, at);
        if (text[at] != '*')
            ++m_minimumCharacters;
        m_foldsCase = m_foldsCase || hasCase(Utf8::decode(text, at, length));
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
    return Utf8::isValid(asView(name)) || matches(name);
}

QByteArray NamePattern::spelling(QByteArrayView name) const
{
    if (!m_foldsCase || !Utf8::isValid(asView(name)))
        return matches(name) ? name.toByteArray() : QByteArray();
    Spelled spelled;
    spelled.text.reserve(name.size());
    if (!matchPattern(asView(m_pattern), asView(name), SameFolded(), spelled))
        return {};
    return spelled.text;
}

} // namespace Platform
