// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <cstddef>
#include <string_view>

// The two that the name matcher calls for every character it takes are defined here, so
// that they inline into its loop.
namespace Platform::Utf8 {

// The length of the character that begins at `at`: a well-formed UTF-8 sequence
// (no overlong forms, no surrogates, nothing past U+10FFFF), or else a single byte.
inline std::size_t characterLength(std::string_view text, std::size_t at) noexcept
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

// The code point of the well-formed sequence of `length` bytes at `at`.
inline char32_t decode(std::string_view text, std::size_t at, std::size_t length) noexcept
{
    static constexpr unsigned char LeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t code = static_cast<unsigned char>(text[at]) & LeadBits[length];
    for (std::size_t i = 1; i < length; ++i)
        code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return code;
}

// Whether every character of the text is a well-formed sequence.
bool isValid(std::string_view text) noexcept;

} // namespace Platform::Utf8
