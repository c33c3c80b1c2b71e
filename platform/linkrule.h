// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <sys/stat.h>

namespace Platform {

// Whether a symbolic link may be followed, as the kernel's protected_symlinks rule has it:
// in a directory that is sticky and writable by all, only a link of the follower's own or
// of the directory's owner; elsewhere any link.
constexpr bool followsLink(mode_t directoryMode, uid_t directoryOwner, uid_t linkOwner, uid_t follower) noexcept
{
    constexpr mode_t SharedDirectory = S_ISVTX | S_IWOTH;
    return (directoryMode & SharedDirectory) != SharedDirectory || linkOwner == follower
        || linkOwner == directoryOwner;
}

} // namespace Platform
