// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <string_view>

// Letter case by Unicode simple case folding, which keeps each character one character.
namespace Platform {

// Whether another character can fold to the same one.
bool hasCase(char32_t c) noexcept;

// Whether two characters, each a well-formed UTF-8 sequence or a single byte, are the
// same with case folded. A byte outside any valid sequence is the same only as itself.
bool sameFolded(std::string_view a, std::string_view b) noexcept;

} // namespace Platform
