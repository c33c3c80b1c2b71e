// SPDX-FileCopyrightText: 2027 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <sys/stat.h>

namespace Platform {

// Whether this process may follow the symbolic link `link` that lies in `directory`, as
// the kernel's protected_symlinks rule has it: in a directory that is sticky and writable
// by all, only a link of its own or of the directory's owner; elsewhere any link. Applied
// whether or not the kernel applies it, so that no outcome depends on that setting.
bool mayFollowLink(const struct stat &directory, const struct stat &link);

} // namespace Platform
