// SPDX-FileCopyrightText: 2027 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "linkrule.h"

#include <unistd.h>

namespace Platform {

// Decides from two statuses the caller already holds and touches no file; `link` must describe the
// link itself, as lstat gives it, not its target.
bool mayFollowLink(const struct stat &directory, const struct stat &link)
{
    constexpr mode_t SharedDirectory = S_ISVTX | S_IWOTH;
    const uid_t follower = ::geteuid();
    return (directory.st_mode & SharedDirectory) != SharedDirectory || link.st_uid == follower
        || link.st_uid == directory.st_uid;
}

} // namespace Platform
