// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "utf8.h"

namespace Platform::Utf8 {

// Walks the text one character at a time and stops at the first malformed one; empty text is
// valid.
bool isValid(std::string_view text) noexcept
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = characterLength(text, at);
        // characterLength also returns 1 for a malformed sequence, so the byte's value decides:
        // 0x41 passes, a lone 0xC3 fails.
        if (length == 1 && static_cast<unsigned char>(text[at]) >= 0x80)
            return false;
        at += length;
    }
    return true;
}

} // namespace Platform::Utf8
