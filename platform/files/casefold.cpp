// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "casefold.h"

#include <QChar>

#include "utf8.h"

namespace Platform {

namespace {

bool isCharacter(std::string_view character) noexcept
{
    return character.size() > 1 || static_cast<unsigned char>(character[0]) < 0x80;
}

char32_t folded(std::string_view character) noexcept
{
    return QChar::toCaseFolded(Utf8::decode(character, 0, character.size()));
}

} // namespace

// Every character that folding changes or lands on has a case mapping or is a cased
// letter (ß, which ẞ folds to, has no simple mapping of its own).
bool hasCase(char32_t c) noexcept
{
    return QChar::toCaseFolded(c) != c || QChar::toUpper(c) != c || QChar::toLower(c) != c || QChar::toTitleCase(c) != c
        || QChar::isLower(c) || QChar::isUpper(c) || QChar::isTitleCase(c);
}

bool sameFolded(std::string_view a, std::string_view b) noexcept
{
    if (a == b)
        return true;
    return isCharacter(a) && isCharacter(b) && folded(a) == folded(b);
}

} // namespace Platform
